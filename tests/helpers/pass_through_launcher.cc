// A launcher for the Windows tests: marks that it ran, by writing the file
// "<its own path>.ran", then runs its arguments as a program with its own
// standard streams and ends with that program's exit code. Copies of it
// stand in the places a launcher may be found, so that the marker shows
// which one the suite started.

#include <windows.h>

#include <string>
#include <vector>

#include "suite/platform/command_line.h"
#include "suite/platform/windows_text.h"

int wmain(int argc, wchar_t** argv) {
  using namespace autopick;
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length == 0) return 120;
    if (length < self.size()) {
      self.resize(length);
      break;
    }
    self.resize(self.size() * 2);
  }
  HANDLE marker = ::CreateFileW((self + L".ran").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (marker == INVALID_HANDLE_VALUE) return 121;
  ::CloseHandle(marker);
  if (argc < 2) return 122;

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(narrow(argv[i]));
  std::wstring command_line = wide(quote_command_line(args));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(argv[1], command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &started))
    return 123;
  ::CloseHandle(started.hThread);
  DWORD code = 124;
  ::WaitForSingleObject(started.hProcess, INFINITE);
  ::GetExitCodeProcess(started.hProcess, &code);
  ::CloseHandle(started.hProcess);
  return static_cast<int>(code);
}
