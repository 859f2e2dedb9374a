#include "suite/platform/filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "suite/platform/eintr.h"
#include "suite/platform/file_descriptor.h"
#include "suite/platform/system_error.h"

namespace autopick {
namespace {

DirectoryIdentity identity_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Opens the directory `name` in `parent_fd` for emptying, as itself (never
// through a link), and only if it is the directory `expected`. A directory
// the hook left without read, write or search permission is opened up
// first: the home is ours. Fails with errno set; ESTALE when another
// directory stands there.
FileDescriptor open_for_removal(int parent_fd, const char* name,
                                const DirectoryIdentity& expected) {
  const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  struct stat st;
  int fd = ::openat(parent_fd, name, flags);
  if (fd < 0 && errno == EACCES && ::fstatat(parent_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISDIR(st.st_mode) && identity_of(st) == expected &&
      ::fchmodat(parent_fd, name, S_IRWXU, 0) == 0)
    fd = ::openat(parent_fd, name, flags);
  FileDescriptor dir(fd);
  if (!dir.valid()) return dir;
  if (::fstat(dir.get(), &st) != 0) return FileDescriptor();
  if (identity_of(st) != expected) {
    errno = ESTALE;
    return FileDescriptor();
  }
  if ((st.st_mode & S_IRWXU) != S_IRWXU) ::fchmod(dir.get(), S_IRWXU);
  return dir;
}

// A directory being emptied, listed through a stream over its own
// descriptor, so that listing it costs no second one.
class OpenDirectory {
 public:
  OpenDirectory() = default;
  explicit OpenDirectory(FileDescriptor fd) {
    if (fd.valid() && (dir_ = ::fdopendir(fd.get())) != nullptr) fd.release();
  }
  ~OpenDirectory() { reset(); }
  OpenDirectory(OpenDirectory&& other) noexcept : dir_(std::exchange(other.dir_, nullptr)) {}
  OpenDirectory& operator=(OpenDirectory&& other) noexcept {
    if (this != &other) {
      reset();
      dir_ = std::exchange(other.dir_, nullptr);
    }
    return *this;
  }

  bool valid() const { return dir_ != nullptr; }
  int fd() const { return valid() ? ::dirfd(dir_) : -1; }
  DIR* stream() const { return dir_; }
  void reset() {
    if (dir_ != nullptr) ::closedir(dir_);
    dir_ = nullptr;
  }

 private:
  DIR* dir_ = nullptr;
};

// A directory of the tree: its whole path and who it is.
struct Place {
  std::string path;
  DirectoryIdentity identity;
};

// Opens `name` in `from` (the directory `here`) as the directory `there`.
// With no descriptor to spare, `from` is closed and `there` opened by its
// whole path; the identity proves it is the directory listed, whatever
// the path led through. If that fails too, `from` is opened again, and is
// left closed only when it is gone.
OpenDirectory enter(OpenDirectory& from, const Place& here, const char* name, const Place& there) {
  OpenDirectory to(open_for_removal(from.fd(), name, there.identity));
  if (to.valid() || (errno != EMFILE && errno != ENFILE)) return to;
  from.reset();
  to = OpenDirectory(open_for_removal(AT_FDCWD, there.path.c_str(), there.identity));
  if (!to.valid())
    from = OpenDirectory(open_for_removal(AT_FDCWD, here.path.c_str(), here.identity));
  return to;
}

struct Subdirectory {
  std::string name;
  DirectoryIdentity identity;
};

// One pass over the directory: unlinks everything in it but its
// subdirectories, and lists those that are not in `skip`.
std::vector<Subdirectory> remove_files(const OpenDirectory& dir, const std::set<std::string>& skip,
                                       bool* ok) {
  std::vector<Subdirectory> subdirectories;
  ::rewinddir(dir.stream());
  errno = 0;
  while (const dirent* entry = ::readdir(dir.stream())) {
    const std::string_view name = entry->d_name;
    struct stat st;
    if (name == "." || name == ".." ||
        ::fstatat(dir.fd(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    } else if (!S_ISDIR(st.st_mode)) {
      if (::unlinkat(dir.fd(), entry->d_name, 0) != 0 && errno != ENOENT) *ok = false;
    } else if (!skip.contains(std::string(name))) {
      subdirectories.push_back({std::string(name), identity_of(st)});
    }
    errno = 0;
  }
  if (errno != 0) *ok = false;
  return subdirectories;
}

// Empties `root` and everything below it. Each directory is listed in one
// pass and its subdirectories emptied one at a time; it is listed again
// only once they are done, for what appeared meanwhile, so the work grows
// with the tree, not with its square. The walk holds two descriptors at
// most, however deep the tree (one when none is spare, see `enter`): it
// climbs back through "..", checking that it arrived where it came from.
bool remove_below(OpenDirectory root, const Place& top) {
  struct Level {
    std::string name;  // as its parent lists it; empty for the top
    DirectoryIdentity identity;
    std::vector<Subdirectory> pending;  // listed and not yet emptied
    std::set<std::string> skip;         // subdirectories that resisted
  };
  std::vector<Level> levels;
  levels.push_back({{}, top.identity, {}, {}});
  const auto place = [&](std::size_t depth) {
    Place at{top.path, levels[depth].identity};
    for (std::size_t i = 1; i <= depth; ++i) at.path.append("/").append(levels[i].name);
    return at;
  };
  OpenDirectory dir = std::move(root);
  bool ok = true;
  for (;;) {
    Level& level = levels.back();
    if (level.pending.empty()) level.pending = remove_files(dir, level.skip, &ok);
    if (level.pending.empty()) {  // as empty as it gets
      if (levels.size() == 1) return ok;
      const Place here = place(levels.size() - 1);
      const std::string name = std::move(level.name);
      levels.pop_back();
      dir = enter(dir, here, "..", place(levels.size() - 1));
      if (!dir.valid()) return false;  // the tree was moved under us: stop rather than wander off
      if (::unlinkat(dir.fd(), name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
        ok = false;
        levels.back().skip.insert(name);
      }
      continue;
    }
    Subdirectory next = std::move(level.pending.back());
    level.pending.pop_back();
    Place there = place(levels.size() - 1);
    there.path.append("/").append(next.name);
    there.identity = next.identity;
    OpenDirectory child = enter(dir, place(levels.size() - 1), next.name.c_str(), there);
    if (!child.valid()) {
      if (!dir.valid()) return false;
      ok = false;
      level.skip.insert(std::move(next.name));
      continue;
    }
    levels.push_back({std::move(next.name), next.identity, {}, {}});
    dir = std::move(child);
  }
}

}  // namespace

std::string temp_root() {
  const char* dir = std::getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') return "/tmp";
  // A relative home would name another place for a hook or launcher that
  // changes its directory.
  return absolute_path(dir);
}

std::string absolute_path(const std::string& path) {
  if (path.starts_with('/')) return path;
  std::string cwd(256, '\0');
  while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
    if (errno != ERANGE) throw errno_error("getcwd for " + path);
    cwd.resize(cwd.size() * 2);
  }
  cwd.resize(cwd.find('\0'));
  if (!cwd.ends_with('/')) cwd += '/';
  return cwd + path;
}

MadeDirectory make_unique_directory(const std::string& parent, std::string_view prefix) {
  std::string path = parent;
  if (path.empty() || path.back() != '/') path += '/';
  path.append(prefix).append("XXXXXX");
  const std::string pattern = path;  // mkdtemp rewrites the template even when it fails
  if (::mkdtemp(path.data()) == nullptr) throw errno_error("mkdtemp " + pattern);
  DirectoryIdentity identity = directory_identity(path);
  return {std::move(path), identity};
}

DirectoryIdentity directory_identity(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) throw errno_error("lstat " + path);
  if (!S_ISDIR(st.st_mode)) throw errno_error(ENOTDIR, "lstat " + path);
  return identity_of(st);
}

bool remove_tree(const std::string& path, const DirectoryIdentity& made) noexcept {
  try {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    // A link or file put in the directory's place goes as itself; the
    // directory, wherever it went, is out of reach.
    if (!S_ISDIR(st.st_mode)) {
      ::unlink(path.c_str());
      return false;
    }
    OpenDirectory root(open_for_removal(AT_FDCWD, path.c_str(), made));
    if (!root.valid()) return false;  // not the directory we made: not ours to empty
    const bool emptied = remove_below(std::move(root), {path, made});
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
