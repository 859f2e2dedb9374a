#include "suite/platform/subprocess.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>

#include "suite/platform/command_line.h"
#include "suite/platform/environment.h"
#include "suite/platform/paths.h"
#include "suite/platform/process.h"
#include "suite/platform/windows_error.h"
#include "suite/platform/windows_names.h"
#include "suite/platform/windows_process.h"
#include "suite/platform/windows_text.h"
#include "suite/text/report_text.h"

namespace autopick {
namespace {

// The children started and not yet waited for. A process id names its
// process only while a handle to it is open, so waiting goes through the
// handle that starting it gave.
std::mutex children_lock;
std::map<ProcessId, HANDLE> children;

struct Pipe {
  FileDescriptor read;
  FileDescriptor write;
};

Pipe make_pipe() {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!::CreatePipe(&read, &write, nullptr, 0)) throw windows_error("CreatePipe");
  return {FileDescriptor(read), FileDescriptor(write)};
}

void make_inheritable(const FileDescriptor& end) {
  if (!::SetHandleInformation(end.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
    throw windows_error("SetHandleInformation");
}

// A child's ends are inheritable from the moment they are marked until the
// child has started and they are closed. Starts take turns, so that a start
// on a system that ignored the handle list still could not take another
// start's ends, whose reader would then never see the end of its stream.
std::mutex starts;

// The folders CreateProcessW looks through for `name`, a program named
// without one, in its order: the suite's own, the working directory, the
// system folders, then PATH. The working directory is left out where the
// system is told to (NoDefaultCurrentDirectoryInExePath), as its own
// search does.
std::wstring program_search_path(const std::wstring& name) {
  std::wstring folders = wide(std::string(parent_path(self_executable_path()))) + L";";
  if (::NeedCurrentDirectoryForExePathW(name.c_str())) folders += L".;";
  wchar_t dir[MAX_PATH + 1];
  const UINT system = ::GetSystemDirectoryW(dir, MAX_PATH + 1);
  if (system > 0 && system <= MAX_PATH) folders.append(dir, system).push_back(L';');
  const UINT windows = ::GetWindowsDirectoryW(dir, MAX_PATH + 1);
  if (windows > 0 && windows <= MAX_PATH) {
    const std::wstring windows_dir(dir, windows);
    folders.append(windows_dir + L"\\System;" + windows_dir + L";");
  }
  if (std::optional<std::string> path = get_env("PATH")) folders.append(wide(*path));
  return folders;
}

// The file that runs for `program`: the checked path itself, or, for a
// launcher, the file CreateProcessW's own search would pick (".exe" added
// to a name without an extension). Starting exactly this file means that
// what is judged below is what runs.
std::wstring resolve_program(const std::string& program, bool search_path) {
  const std::wstring name = wide(program);
  if (!search_path) return name;
  const std::wstring folders = program_search_path(name);
  std::wstring found(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::SearchPathW(folders.c_str(), name.c_str(), L".exe",
                                       static_cast<DWORD>(found.size()), found.data(), nullptr);
    if (length == 0) throw windows_error("SearchPathW " + shown_name(program));
    if (length < found.size()) {
      found.resize(length);
      return found;
    }
    found.resize(length);
  }
}

// cmd.exe, which runs a batch file, splits its command line by rules of its
// own; quoting for the C runtime would let a path with "&" or "%" run
// something else. The name is judged as Windows opens it: "hook.bat." is
// hook.bat, whatever root comes before it. A path that is all root
// ("\\.\NAME", "\\server\share") or ends in no name is no file to start:
// it is refused too.
void refuse_batch_files(const std::wstring& program) {
  const std::string name = narrow(program);
  if (names_batch_file(name))
    throw std::runtime_error(
        "refusing to start a batch file, which cmd.exe would read by rules "
        "of its own: '" +
        shown_name(name) + "'");
  if (windows_root_length(name) >= name.size() || windows_file_name(name).empty())
    throw std::runtime_error("refusing to start '" + shown_name(name) +
                             "', which names no file after its root");
}

}  // namespace

SpawnedChild spawn_piped(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         bool search_path) {
  if (argv.empty()) throw windows_error(ERROR_INVALID_PARAMETER, "CreateProcessW with no program");
  const std::wstring program = resolve_program(argv[0], search_path);
  refuse_batch_files(program);
  std::wstring command_line = wide(quote_command_line(argv));
  std::wstring block = environment_block(env);

  std::lock_guard<std::mutex> turn(starts);
  Pipe in = make_pipe();
  Pipe out = make_pipe();
  Pipe err = make_pipe();
  make_inheritable(in.read);
  make_inheritable(out.write);
  make_inheritable(err.write);
  InheritedHandles inherited({in.read.get(), out.write.get(), err.write.get()});

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = in.read.get();
  startup.StartupInfo.hStdOutput = out.write.get();
  startup.StartupInfo.hStdError = err.write.get();
  startup.lpAttributeList = inherited.get();
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, block.data(),
                        nullptr, &startup.StartupInfo, &started)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_BAD_EXE_FORMAT)
      throw std::runtime_error(
          std::string(windows_error(error, "CreateProcessW " + shown_name(argv[0])).what()) +
          " (the file exists, but is no program Windows can start: a script "
          "needs its interpreter as the launcher)");
    throw windows_error(error, "CreateProcessW " + shown_name(argv[0]));
  }
  ::CloseHandle(started.hThread);
  const auto pid = static_cast<ProcessId>(started.dwProcessId);
  {
    std::lock_guard<std::mutex> lock(children_lock);
    children[pid] = started.hProcess;
  }
  return {pid, std::move(in.write), std::move(out.read), std::move(err.read)};
}

ExitStatus wait_for_exit(ProcessId pid) {
  HANDLE process;
  {
    std::lock_guard<std::mutex> lock(children_lock);
    auto it = children.find(pid);
    if (it == children.end())
      throw windows_error(ERROR_INVALID_HANDLE, "waiting for process " + std::to_string(pid));
    process = it->second;
    children.erase(it);
  }
  FileDescriptor owned(process);
  DWORD code = 0;
  if (::WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0 ||
      !::GetExitCodeProcess(process, &code))
    throw windows_error("waiting for process " + std::to_string(pid));
  return {ExitStatus::Kind::exited, static_cast<int>(code), false};
}

void write_all_ignoring_errors(const FileDescriptor& fd, std::string_view data) {
  // A reader that went away fails the write (ERROR_NO_DATA or
  // ERROR_BROKEN_PIPE); so does anything else, and either way we stop.
  while (!data.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(fd.get(), data.data(), chunk, &written, nullptr)) return;
    data.remove_prefix(written);
  }
}

std::optional<std::string> read_to_end(const FileDescriptor& fd) {
  // The string doubles as it fills, so that copying costs at most as much
  // again as the stream.
  std::string bytes(4096, '\0');
  std::size_t size = 0;
  for (;;) {
    if (size == bytes.size()) bytes.resize(bytes.size() * 2);
    const DWORD room = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - size, 1u << 30));
    DWORD got = 0;
    // Only a broken pipe ends the stream: a read that succeeds with no
    // bytes is the writer's write of none.
    if (!::ReadFile(fd.get(), bytes.data() + size, room, &got, nullptr)) {
      if (::GetLastError() == ERROR_BROKEN_PIPE) break;  // the writer closed its end
      return std::nullopt;
    }
    size += got;
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace autopick
