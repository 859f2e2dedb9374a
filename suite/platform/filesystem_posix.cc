#include "suite/platform/filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "suite/platform/eintr.h"
#include "suite/platform/file_descriptor.h"
#include "suite/platform/system_error.h"

namespace autopick {
namespace {

// Opens the directory `name` in `parent_fd` for emptying, never through a
// link. A directory the hook left without read, write or search permission
// is opened up first: the home is ours.
FileDescriptor open_for_removal(int parent_fd, const char* name) {
  const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(parent_fd, name, flags);
  if (fd < 0 && errno == EACCES && ::fchmodat(parent_fd, name, S_IRWXU, 0) == 0)
    fd = ::openat(parent_fd, name, flags);
  FileDescriptor dir(fd);
  struct stat st;
  if (dir.valid() && ::fstat(dir.get(), &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU)
    ::fchmod(dir.get(), S_IRWXU);
  return dir;
}

// Unlinks everything in the directory but its subdirectories, and names
// one subdirectory not in `skip`, if there is one.
std::optional<std::string> remove_files(int dir_fd, const std::set<std::string>& skip, bool* ok) {
  // fdopendir takes the descriptor over, so it gets a copy of its own. The
  // copy shares the read position with `dir_fd`, which an earlier scan of
  // the same directory left at its end: every scan starts from the top.
  int copy = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
  DIR* dir = copy < 0 ? nullptr : ::fdopendir(copy);
  if (dir == nullptr) {
    if (copy >= 0) ::close(copy);
    *ok = false;
    return std::nullopt;
  }
  ::rewinddir(dir);
  std::optional<std::string> subdirectory;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(st.st_mode)) {
      if (::unlinkat(dir_fd, entry->d_name, 0) != 0 && errno != ENOENT) *ok = false;
    } else if (!subdirectory && !skip.contains(std::string(name))) {
      subdirectory.emplace(name);
    }
    errno = 0;
  }
  if (errno != 0) *ok = false;
  ::closedir(dir);
  return subdirectory;
}

// Empties the directory open as `root` and everything below it. It holds
// two descriptors at most, however deep the tree: it descends into one
// subdirectory at a time and climbs back through "..", checking that it
// arrived where it came from, so a hook's deep tree cannot exhaust them.
bool remove_below(FileDescriptor root) {
  struct Level {
    std::string name;  // of the directory below, as its parent knows it
    dev_t parent_dev;  // identity of that parent, to check the climb back
    ino_t parent_ino;
    std::set<std::string> skip;  // subdirectories of the parent that resisted
  };
  std::vector<Level> path;
  std::set<std::string> skip;  // of the current directory
  FileDescriptor dir = std::move(root);
  bool ok = true;
  for (;;) {
    if (std::optional<std::string> below = remove_files(dir.get(), skip, &ok)) {
      struct stat here;
      FileDescriptor child = open_for_removal(dir.get(), below->c_str());
      if (!child.valid() || ::fstat(dir.get(), &here) != 0) {
        ok = false;
        skip.insert(*below);
        continue;
      }
      path.push_back({std::move(*below), here.st_dev, here.st_ino, std::move(skip)});
      skip.clear();
      dir = std::move(child);
      continue;
    }
    if (path.empty()) return ok;
    Level level = std::move(path.back());
    path.pop_back();
    FileDescriptor parent(::openat(dir.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat there;
    if (!parent.valid() || ::fstat(parent.get(), &there) != 0 || there.st_dev != level.parent_dev ||
        there.st_ino != level.parent_ino)
      return false;  // the tree was moved under us: stop rather than wander off
    dir = std::move(parent);
    skip = std::move(level.skip);
    if (::unlinkat(dir.get(), level.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
      ok = false;
      skip.insert(level.name);
    }
  }
}

}  // namespace

std::string temp_root() {
  const char* dir = std::getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') return "/tmp";
  if (*dir == '/') return dir;
  // A relative home would name another place for a hook or launcher that
  // changes its directory.
  std::string cwd(256, '\0');
  while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
    if (errno != ERANGE) throw errno_error("getcwd for TMPDIR " + std::string(dir));
    cwd.resize(cwd.size() * 2);
  }
  cwd.resize(cwd.find('\0'));
  if (!cwd.ends_with('/')) cwd += '/';
  return cwd + dir;
}

std::string make_unique_directory(const std::string& parent, std::string_view prefix) {
  std::string path = parent;
  if (path.empty() || path.back() != '/') path += '/';
  path.append(prefix).append("XXXXXX");
  const std::string pattern = path;  // mkdtemp rewrites the template even when it fails
  if (::mkdtemp(path.data()) == nullptr) throw errno_error("mkdtemp " + pattern);
  return path;
}

bool remove_tree(const std::string& path) noexcept {
  try {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
    FileDescriptor root = open_for_removal(AT_FDCWD, path.c_str());
    if (!root.valid()) return false;
    const bool emptied = remove_below(std::move(root));
    return (::rmdir(path.c_str()) == 0 || errno == ENOENT) && emptied;
  } catch (...) {
    // Only allocation can throw here; removal failures are not fatal.
    return false;
  }
}

void create_directories(const std::string& path) {
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    std::string prefix = path.substr(0, end);
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0777) != 0) {
      int error = errno;
      struct stat st;
      if (error != EEXIST || ::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw errno_error(error == EEXIST ? ENOTDIR : error, "mkdir " + prefix);
    }
    if (end == std::string::npos) return;
  }
}

void write_file(const std::string& path, std::string_view contents) {
  FileDescriptor file(retry_on_eintr(
      [&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644); }));
  if (!file.valid()) throw errno_error("open " + path);
  while (!contents.empty()) {
    ssize_t n =
        retry_on_eintr([&] { return ::write(file.get(), contents.data(), contents.size()); });
    if (n < 0) throw errno_error("write " + path);
    contents.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(file.release()) != 0) throw errno_error("close " + path);
}

bool entry_exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

void require_regular_file(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) throw errno_error("not found: '" + path + "'");
  if (!S_ISREG(st.st_mode))
    throw std::runtime_error("not found: '" + path + "' is not a regular file");
}

}  // namespace autopick
