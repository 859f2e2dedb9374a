/*
 * Gives the suite its POSIX file operations: a temporary root and unique directories under it,
 * recursive removal, directory creation, whole-file writes and existence checks. Removal works
 * through descriptors relative to each parent and never follows symlinks, and remove_entry_at and
 * remove_children call each other once per directory level. A removal failure is reported as false
 * while removal carries on with the rest; operations that create, write or look up an entry throw
 * when they fail.
 */
#include "filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "file_descriptor.h"
#include "system_error.h"

namespace autopick {
namespace {

// Declared ahead because this function and remove_children call each other.
bool remove_entry_at(int parent_fd, const char* name);

// Removes everything inside the open directory `dir_fd`.
bool remove_children(int dir_fd) {
  // fdopendir takes the descriptor over, so it gets a copy of its own.
  int copy = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return false;
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    ::close(copy);
    return false;
  }
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error, so errno is cleared first to tell the
  // two apart afterwards.
  errno = 0;
  // All names are collected before any is removed, so unlinking never happens while the listing is
  // still being read.
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  bool listed = errno == 0;
  ::closedir(dir);
  bool removed = listed;
  // Every name is tried even after one fails, and the result is false if any removal failed or the
  // listing was incomplete.
  for (const std::string& name : names) removed = remove_entry_at(dir_fd, name.c_str()) && removed;
  return removed;
}

bool remove_entry_at(int parent_fd, const char* name) {
  struct stat st;
  // An entry that is already gone counts as removed.
  if (::fstatat(parent_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(parent_fd, name, 0) == 0 || errno == ENOENT;

  const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(parent_fd, name, flags);
  // A directory that cannot be opened for lack of permission is given owner rwx and opened once
  // more.
  if (fd < 0 && errno == EACCES && ::fchmodat(parent_fd, name, S_IRWXU, 0) == 0)
    fd = ::openat(parent_fd, name, flags);
  if (fd < 0) return false;
  FileDescriptor dir(fd);
  // Entries of a directory without write or search permission cannot be
  // unlinked; the home is ours, so its directories may be opened up.
  if ((st.st_mode & S_IRWXU) != S_IRWXU) ::fchmod(dir.get(), S_IRWXU);
  bool removed = remove_children(dir.get());
  dir.reset();
  // The directory itself is removed even when a child failed, and true is returned only if both
  // steps succeeded.
  return (::unlinkat(parent_fd, name, AT_REMOVEDIR) == 0 || errno == ENOENT) && removed;
}

}  // namespace

std::string temp_root() {
  const char* dir = std::getenv("TMPDIR");
  if (dir != nullptr && *dir != '\0') return dir;
  return "/tmp";
}

std::string make_unique_directory(const std::string& parent, std::string_view prefix) {
  std::string path = parent;
  // For example, the parent "/tmp" and the prefix "home-" give the template "/tmp/home-XXXXXX".
  if (path.empty() || path.back() != '/') path += '/';
  path.append(prefix).append("XXXXXX");
  const std::string pattern = path;  // mkdtemp rewrites the template even when it fails
  if (::mkdtemp(path.data()) == nullptr) throw errno_error("mkdtemp " + pattern);
  return path;
}

bool remove_tree(const std::string& path) noexcept {
  try {
    return remove_entry_at(AT_FDCWD, path.c_str());
  } catch (...) {
    // Only allocation can throw here; removal failures are not fatal.
    return false;
  }
}

void create_directories(const std::string& path) {
  // Each step creates the prefix that ends before the next '/'. The search starts at index 1 so
  // that a leading '/' never gives an empty first step; for example, "/a/b" makes "/a" and then
  // "/a/b".
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    std::string prefix = path.substr(0, end);
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0777) != 0) {
      int error = errno;
      struct stat st;
      // An existing directory is accepted, while an existing entry that is not a directory is
      // reported as ENOTDIR.
      if (error != EEXIST || ::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw errno_error(error == EEXIST ? ENOTDIR : error, "mkdir " + prefix);
    }
    if (end == std::string::npos) return;
  }
}

void write_file(const std::string& path, std::string_view contents) {
  int fd;
  // open is retried for as long as a signal interrupts it.
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw errno_error("open " + path);
  FileDescriptor file(fd);
  while (!contents.empty()) {
    // write may write fewer bytes than asked, so each pass continues from where the last one
    // stopped.
    ssize_t n = ::write(file.get(), contents.data(), contents.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw errno_error("write " + path);
    contents.remove_prefix(static_cast<std::size_t>(n));
  }
  // Releasing the descriptor first keeps the destructor from closing it again. A failing close is
  // reported because close can report a write error that appears late.
  if (::close(file.release()) != 0) throw errno_error("close " + path);
}

bool entry_exists(const std::string& path) {
  struct stat st;
  // lstat is used, so a dangling symlink still counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

void require_regular_file(const std::string& path) {
  struct stat st;
  // stat follows symlinks, so a link to a regular file passes.
  if (::stat(path.c_str(), &st) != 0) throw errno_error("not found: '" + path + "'");
  if (!S_ISREG(st.st_mode))
    throw std::runtime_error("not found: '" + path + "' is not a regular file");
}

std::string self_executable_path() {
  std::string buffer(256, '\0');
  for (;;) {
    // readlink truncates silently and adds no NUL, so a result that fills the buffer may be cut
    // off, and the buffer is then doubled and read again. A 300-byte path, for example, is read at
    // 256 bytes and then at 512.
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) throw errno_error("readlink /proc/self/exe");
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace autopick
