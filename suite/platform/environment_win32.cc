#include "suite/platform/environment.h"

#include <windows.h>

#include "suite/platform/windows_error.h"
#include "suite/platform/windows_text.h"
#include "suite/text/lossy_utf8.h"

// The process's own block, through the wide-character calls; the C
// runtime's copy (getenv) is neither read nor changed.
namespace autopick {
namespace {

// The block GetEnvironmentStringsW hands out, freed when done.
class EnvironmentBlock {
 public:
  EnvironmentBlock() : block_(::GetEnvironmentStringsW()) {
    if (block_ == nullptr) throw windows_error("GetEnvironmentStringsW");
  }
  ~EnvironmentBlock() { ::FreeEnvironmentStringsW(block_); }
  EnvironmentBlock(const EnvironmentBlock&) = delete;
  EnvironmentBlock& operator=(const EnvironmentBlock&) = delete;

  const wchar_t* get() const { return block_; }

 private:
  wchar_t* block_;
};

}  // namespace

std::optional<std::string> get_env(const std::string& name) {
  const std::wstring wide_name = wide(name);
  std::wstring value(64, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                   static_cast<DWORD>(value.size()));
    if (length == 0) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      if (error != ERROR_SUCCESS) throw windows_error(error, "GetEnvironmentVariableW " + name);
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return narrow(value);
    }
    value.resize(length);  // the size needed, with its terminator
  }
}

void set_env(const std::string& name, const std::string& value) {
  if (!::SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str()))
    throw windows_error("SetEnvironmentVariableW " + name);
}

void unset_env(const std::string& name) {
  if (!::SetEnvironmentVariableW(wide(name).c_str(), nullptr) &&
      ::GetLastError() != ERROR_ENVVAR_NOT_FOUND)
    throw windows_error("SetEnvironmentVariableW " + name);
}

std::string_view env_entry_name(std::string_view entry) {
  // "=C:=C:\dir" names the working directory of drive C: its name is "=C:".
  return entry.substr(0, entry.find('=', 1));
}

bool is_passable_env_value(std::string_view value) { return is_valid_utf8(value); }

bool same_env_name(std::string_view a, std::string_view b) {
  // Windows compares names by upper-casing each UTF-16 unit.
  const std::wstring wa = wide(a);
  const std::wstring wb = wide(b);
  return ::CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(),
                                static_cast<int>(wb.size()), TRUE) == CSTR_EQUAL;
}

std::vector<std::string> environment_entries() {
  EnvironmentBlock block;
  std::vector<std::string> entries;
  for (const wchar_t* entry = block.get(); *entry != L'\0';) {
    const std::wstring_view text(entry);
    entries.push_back(narrow(text));
    entry += text.size() + 1;
  }
  return entries;
}

}  // namespace autopick
