// A fake hook that reports what it was handed, into the folder that
// REPORT_DIR names: its payload ("payload"), its environment, an entry a
// line ("env"), its parent's process id ("ppid"), and, when its home holds
// a live-session registry, the registry's entries ("vornery") and the
// clear case's session files ("info.json", "ready"); on POSIX also the
// descriptors above 2 it started with, below 65,536 (as far as the suite
// itself looks where nothing lists them), one a line ("descriptors"),
// found by asking for each rather than from a listing that a system may
// not have. It prints nothing.

#if defined(_WIN32)
#include <windows.h>
// tlhelp32.h needs the types windows.h declares.
#include <tlhelp32.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "suite/platform/environment.h"
#include "suite/platform/filesystem.h"
#include "suite/platform/paths.h"
#include "suite/platform/standard_streams.h"

namespace {

long parent_process_id() {
#if defined(_WIN32)
  const DWORD self = ::GetCurrentProcessId();
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  long parent = -1;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
       more = ::Process32NextW(snapshot, &entry))
    if (entry.th32ProcessID == self) parent = static_cast<long>(entry.th32ParentProcessID);
  ::CloseHandle(snapshot);
  return parent;
#else
  return static_cast<long>(::getppid());
#endif
}

std::string open_descriptors() {
  std::string listing;
#if !defined(_WIN32)
  for (int fd = 3; fd < 65536; ++fd)
    if (::fcntl(fd, F_GETFD) != -1) listing += std::to_string(fd) + "\n";
#endif
  return listing;
}

std::string read_all(std::istream& in) {
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

int main() {
  using namespace autopick;
  use_binary_standard_streams();
  try {
    const std::string descriptors = open_descriptors();  // before this hook opens any
    const std::string report = get_env("REPORT_DIR").value_or(".");
    write_file(join_path(report, "payload"), read_all(std::cin));
    std::string env;
    for (const std::string& entry : environment_entries()) env += entry + "\n";
    write_file(join_path(report, "env"), env);
    write_file(join_path(report, "ppid"), std::to_string(parent_process_id()));
#if !defined(_WIN32)
    write_file(join_path(report, "descriptors"), descriptors);
#endif

    const std::string registry = join_path(get_env("ZEM_HOME").value_or(""), "vornery");
    std::error_code error;
    if (!std::filesystem::is_directory(registry, error)) return 0;
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(registry))
      names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string listing;
    for (const std::string& name : names) listing += name + "\n";
    write_file(join_path(report, "vornery"), listing);
    const std::string session = join_path(registry, "phase33-test-clear");
    for (const char* name : {"info.json", "ready"}) {
      std::ifstream file(join_path(session, name), std::ios::binary);
      write_file(join_path(report, name), read_all(file));
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "reporting hook: %s\n", e.what());
    return 125;
  }
}
