/*
 * Gives the running process's id and its executable's path on POSIX systems. One of three
 * build-time choices finds the path: reading /proc/self/exe, asking the dynamic loader, or a
 * kern.proc sysctl. Without any of them, the path call always throws.
 */
#include "suite/platform/process.h"

#include <unistd.h>

#include <cerrno>

#include "suite/platform/system_error.h"

#if defined(AUTO_PICK_HAVE_NS_GET_EXECUTABLE_PATH)
#include <limits.h>
#include <mach-o/dyld.h>
#include <stdlib.h>

#include <cstdint>
#elif defined(AUTO_PICK_HAVE_KERN_PROC_PATHNAME)
#include <sys/sysctl.h>
#include <sys/types.h>
#endif

namespace autopick {

ProcessId current_process_id() { return ::getpid(); }

#if defined(AUTO_PICK_HAVE_PROC_SELF_EXE)
std::string self_executable_path() {
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) throw errno_error("readlink /proc/self/exe, which needs /proc mounted");
    // readlink adds no terminator and silently truncates, so a result that fills the buffer may be
    // cut: with 256 bytes, n == 256 grows the buffer to 512 and tries again.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}
#elif defined(AUTO_PICK_HAVE_NS_GET_EXECUTABLE_PATH)
std::string self_executable_path() {
  std::uint32_t size = 0;
  // This first call only reports the size needed, terminator included.
  _NSGetExecutablePath(nullptr, &size);
  std::string path(size, '\0');
  if (_NSGetExecutablePath(path.data(), &size) != 0)
    throw errno_error(ENAMETOOLONG, "_NSGetExecutablePath");
  char resolved[PATH_MAX];
  // The loader's path may be relative or pass through links; realpath makes it absolute and
  // resolved.
  if (::realpath(path.c_str(), resolved) == nullptr) throw errno_error("realpath " + path);
  return resolved;
}
#elif defined(AUTO_PICK_HAVE_KERN_PROC_PATHNAME)
std::string self_executable_path() {
  // -1 asks about the calling process.
  int name[] = {CTL_KERN, KERN_PROC, KERN_PROC_PATHNAME, -1};
  std::size_t size = 0;
  if (::sysctl(name, 4, nullptr, &size, nullptr, 0) != 0)
    throw errno_error("sysctl KERN_PROC_PATHNAME");
  std::string path(size, '\0');
  if (::sysctl(name, 4, path.data(), &size, nullptr, 0) != 0)
    throw errno_error("sysctl KERN_PROC_PATHNAME");
  // The size counts the terminator, so the string is cut at its first NUL.
  path.resize(path.find('\0'));
  return path;
}
#else
// Plain POSIX cannot name the running executable; the sibling must then be
// announced.
std::string self_executable_path() { throw errno_error(ENOSYS, "the running executable's path"); }
#endif

}  // namespace autopick
