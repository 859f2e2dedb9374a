// A child for the Windows tests, which reports what it received:
//   windows_child argv          each argument as the C runtime split it
//   windows_child env           each entry of its environment block, in order
//   windows_child handle N      whether handle value N is open in it
// Every line is UTF-8 (unpaired surrogates in their three-byte form) and
// ends in "\n".

#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "suite/support/standard_streams.h"
#include "suite/support/windows_text.h"

namespace {

void print_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  using namespace autopick;
  use_binary_standard_streams();
  const std::wstring_view mode = argc > 1 ? argv[1] : L"";
  if (mode == L"argv") {
    for (int i = 2; i < argc; ++i) print_line(narrow(argv[i]));
  } else if (mode == L"env") {
    wchar_t* block = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = block; entry && *entry; entry += std::wcslen(entry) + 1)
      print_line(narrow(entry));
    ::FreeEnvironmentStringsW(block);
  } else if (mode == L"handle" && argc == 3) {
    const auto value = static_cast<std::uintptr_t>(std::stoull(argv[2]));
    DWORD flags;
    print_line(::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) ? "open" : "closed");
  } else {
    std::fputs("usage: windows_child argv|env|handle N\n", stderr);
    return 2;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
