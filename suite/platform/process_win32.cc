/*
 * Windows process id and executable path; the path buffer doubles until the name fits, then the
 * name is narrowed.
 */
#include "suite/platform/process.h"

#include <windows.h>

#include "suite/platform/windows_error.h"
#include "suite/platform/windows_text.h"

namespace autopick {

ProcessId current_process_id() { return static_cast<ProcessId>(::GetCurrentProcessId()); }

std::string self_executable_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) throw windows_error("GetModuleFileNameW");
    // A length equal to the buffer size means the name was truncated, since a name that fits
    // leaves room for the terminator.
    if (length < path.size()) {
      path.resize(length);
      return narrow(path);
    }
    path.resize(path.size() * 2);  // truncated: try a larger buffer
  }
}

}  // namespace autopick
