/*
 * Turns Windows error codes into std::system_error under a category of its own, whose message asks
 * the system for the text and adds the number.
 */
#include "suite/platform/windows_error.h"

#include <windows.h>

#include "suite/platform/windows_text.h"

namespace autopick {
namespace {

// The system's description of an error code, in UTF-8. libstdc++'s
// system_category would describe it as though it were an errno value.
class WindowsCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "windows"; }
  std::string message(int code) const override {
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text, so the address of the
    // pointer is passed, cast to the buffer type; on failure text stays null and length is 0.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring described(text == nullptr ? L"" : text, length);
    ::LocalFree(text);
    // System messages end in a period and CRLF, so these are stripped before the number is added,
    // e.g. "Access is denied.\r\n" for code 5 becomes "Access is denied (error 5)".
    while (!described.empty() && (described.back() == L'\n' || described.back() == L'\r' ||
                                  described.back() == L' ' || described.back() == L'.'))
      described.pop_back();
    const std::string number = "error " + std::to_string(static_cast<DWORD>(code));
    // A code the system has no text for is described by its number alone.
    return described.empty() ? number : narrow(described) + " (" + number + ")";
  }
};

const std::error_category& windows_category() {
  static const WindowsCategory category;
  return category;
}

}  // namespace

std::system_error windows_error(const std::string& context) {
  return windows_error(::GetLastError(), context);
}

std::system_error windows_error(unsigned long code, const std::string& context) {
  return std::system_error(static_cast<int>(code), windows_category(), context);
}

}  // namespace autopick
