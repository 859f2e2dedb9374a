#include "suite/platform/filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "suite/platform/eintr.h"
#include "suite/platform/file_descriptor.h"
#include "suite/platform/left_behind.h"
#include "suite/platform/system_error.h"

namespace autopick {
namespace {

DirectoryIdentity identity_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Which mount an open directory is on: its device, and where the system
// can tell mounts of one device apart (a bind mount of a folder of the
// home's own file system), the mount's id.
struct Mount {
  dev_t device = 0;
  std::optional<std::uint64_t> id;
};

std::optional<std::uint64_t> mount_id(int fd) {
#if defined(AUTO_PICK_HAVE_STATX_MNT_ID)
  // An id of 0 is taken for none: qemu-user reports the field as known
  // and leaves it at 0.
  struct statx stx;
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &stx) == 0 &&
      (stx.stx_mask & STATX_MNT_ID) != 0 && stx.stx_mnt_id != 0)
    return stx.stx_mnt_id;
#endif
#if defined(AUTO_PICK_HAVE_NAME_TO_HANDLE_AT)
  // Kernels before statx knew mount ids give one here; a handle of no
  // bytes is too small (EOVERFLOW), and the id comes all the same.
  struct file_handle handle;
  handle.handle_bytes = 0;
  int id = -1;
  if ((::name_to_handle_at(fd, "", &handle, &id, AT_EMPTY_PATH) == 0 || errno == EOVERFLOW) &&
      id >= 0)
    return static_cast<std::uint64_t>(id);
#endif
  static_cast<void>(fd);
  return std::nullopt;
}

bool same_mount(const Mount& a, const Mount& b) {
  return a.device == b.device && (!a.id || !b.id || *a.id == *b.id);
}

// Whether the open `fd` is the directory `expected`, on `mount` when one is
// given. Fails with errno ESTALE when another directory stands there, EXDEV
// when it is on another mount, which removal never enters: what is mounted
// in a home is not the home's to delete.
bool is_expected_directory(int fd, const DirectoryIdentity& expected, const Mount* mount,
                           struct stat* st) {
  if (::fstat(fd, st) != 0) return false;
  if (!S_ISDIR(st->st_mode) || identity_of(*st) != expected) {
    errno = ESTALE;
    return false;
  }
  if (mount != nullptr && !same_mount(*mount, {st->st_dev, mount_id(fd)})) {
    errno = EXDEV;
    return false;
  }
  return true;
}

// A directory the hook left without read or search permission is opened
// up, but only through a descriptor that proves it is the directory
// listed, on the home's mount: changing a mode by name would follow a link
// swapped in meanwhile. The mode is changed through /proc's view of that
// descriptor (fchmod refuses a path-only one); with no such view, or on a
// system without path-only descriptors, the directory stays as it is.
bool open_up(int parent_fd, const char* name, const DirectoryIdentity& expected,
             const Mount* mount) {
#if defined(AUTO_PICK_HAVE_O_PATH)
  FileDescriptor handle(::openat(parent_fd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (!handle.valid() || !is_expected_directory(handle.get(), expected, mount, &st)) return false;
  const std::string view = "/proc/self/fd/" + std::to_string(handle.get());
  if (::chmod(view.c_str(), S_IRWXU) == 0) return true;
#else
  static_cast<void>(parent_fd);
  static_cast<void>(name);
  static_cast<void>(expected);
  static_cast<void>(mount);
#endif
  errno = EACCES;
  return false;
}

// Opens the directory `name` in `parent_fd` for emptying, as itself (never
// through a link), and only if it is the directory `expected`, on `mount`
// when one is given. Fails with errno set: ESTALE or EXDEV as above.
FileDescriptor open_for_removal(int parent_fd, const char* name, const DirectoryIdentity& expected,
                                const Mount* mount) {
  const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  FileDescriptor dir(::openat(parent_fd, name, flags));
  if (!dir.valid() && errno == EACCES) {
    if (!open_up(parent_fd, name, expected, mount)) return dir;
    dir = FileDescriptor(::openat(parent_fd, name, flags));
  }
  struct stat st;
  if (!dir.valid() || !is_expected_directory(dir.get(), expected, mount, &st))
    return FileDescriptor();
  // Entries can go only from a directory we may write; the descriptor
  // proves whose mode this is.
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

struct Subdirectory {
  std::string name;
  DirectoryIdentity identity;
};

bool out_of_descriptors(int error) { return error == EMFILE || error == ENFILE; }

// How many times removal lists one folder. A process the hook left may
// keep adding to a folder as fast as removal empties it; after this many
// passes the folder is left, and removal says why.
constexpr unsigned kListings = 4;

constexpr char kKeptChanging[] = "it kept changing while it was removed";

// Moves `fd` up to a descriptor above the low numbers, which a lowered
// limit leaves free for the walk: the highest of the first 256 that the
// limit allows, or the next free one above it. Keeps `fd` where it is
// when there is none.
FileDescriptor park(FileDescriptor fd) {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur < 8) return fd;
  const rlim_t slot = std::min<rlim_t>(limit.rlim_cur, 256) - 1;
  const int parked = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, static_cast<int>(slot));
  return parked < 0 ? std::move(fd) : FileDescriptor(parked);
}

// Removes one home: everything below it, then the home itself, never
// following a link and never entering a mount. Everything is reached
// through the home's own descriptor, held from its creation where the
// caller held it: whatever happens to the home's path meanwhile, each
// rename and removal names an entry relative to a directory proved to be
// the home or in it. What stays is described by the text run() returns.
class Removal {
 public:
  Removal(const std::string& home, const DirectoryIdentity& made, FileDescriptor held)
      : home_(home), made_(made), held_(std::move(held)) {}

  std::string run() {
    if (!path_leads_home()) return left_.text();
    FileDescriptor anchor = held_.valid()
                                ? std::move(held_)
                                : open_for_removal(AT_FDCWD, home_.c_str(), made_, nullptr);
    struct stat st;
    if (!anchor.valid() || !is_expected_directory(anchor.get(), made_, nullptr, &st)) {
      stays(home_, errno);  // not the directory we made: not ours to empty
      return left_.text();
    }
    if ((st.st_mode & S_IRWXU) != S_IRWXU) ::fchmod(anchor.get(), S_IRWXU);
    mount_ = {st.st_dev, mount_id(anchor.get())};
    home_dir_ = OpenDirectory(std::move(anchor));
    if (!home_dir_.valid()) {
      stays(home_, errno);
      return left_.text();
    }
    if (!depth_first()) flat();
    // The home itself goes by its path only while that path still leads to
    // it; held open until then, its identity cannot pass to another.
    if (!path_leads_home()) return left_.text();
    if (::rmdir(home_.c_str()) == 0 || errno == ENOENT) return {};  // what stayed went in the end
    if (left_.empty()) stays(home_, errno);
    return left_.text();
  }

 private:
  // Whether the home's path leads to the home. A link or file put in its
  // place goes as itself; the home, wherever it went, stays. A home that
  // is gone altogether (a hook may remove it) leaves nothing to say.
  bool path_leads_home() {
    struct stat st;
    if (::lstat(home_.c_str(), &st) != 0) {
      if (errno != ENOENT) {
        stays(home_, errno);
      } else if (moved_away()) {
        stays(home_, "the home was moved away");
      }
      return false;
    }
    if (!S_ISDIR(st.st_mode)) {
      stays(home_, "the home was moved away, and something else was put in its place");
      ::unlink(home_.c_str());
      return false;
    }
    if (identity_of(st) != made_) {
      stays(home_, ESTALE);
      return false;
    }
    return true;
  }

  // Whether the home is still somewhere, under another name: a directory
  // that was removed has no links left.
  bool moved_away() const {
    const int fd = home_dir_.valid() ? home_dir_.fd() : held_.get();
    struct stat st;
    return fd >= 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0;
  }

  // Each directory is listed in one pass and its subdirectories emptied
  // one at a time; it is listed again only once they are done, for what
  // appeared meanwhile, so the work grows with the tree, not with its
  // square. Besides the home's, the walk holds two descriptors at most,
  // however deep the tree: it climbs back through "..", checking that it
  // arrived where it came from, and keeps the path it is at as one string
  // that grows and shrinks by a name. Returns false when it ran out of
  // descriptors.
  bool depth_first() {
    struct Level {
      std::string name;  // as its parent lists it; empty for the top
      DirectoryIdentity identity;
      std::vector<Subdirectory> pending;  // listed and not yet emptied
      std::set<std::string> skip;         // subdirectories that stayed; the home's are home_skip_
      unsigned listings = 0;
      bool found_more = false;  // by its last listing
    };
    std::vector<Level> levels;
    levels.push_back({{}, made_, {}, {}});
    OpenDirectory below;  // the directory being worked on, when it is not the home
    path_ = home_;
    for (;;) {
      const OpenDirectory& dir = levels.size() == 1 ? home_dir_ : below;
      Level& level = levels.back();
      std::set<std::string>& skip = levels.size() == 1 ? home_skip_ : level.skip;
      if (!dir.valid()) return true;  // a listing that could not start: nothing more reachable
      if (level.pending.empty() && level.listings < kListings) {
        level.pending = remove_files(dir, skip);
        level.found_more = !level.pending.empty();
        ++level.listings;
      }
      if (!level.pending.empty()) {
        Subdirectory next = std::move(level.pending.back());
        level.pending.pop_back();
        FileDescriptor child =
            open_for_removal(dir.fd(), next.name.c_str(), next.identity, &mount_);
        if (!child.valid()) {
          if (out_of_descriptors(errno)) return false;
          stays_in(next.name, errno);
          skip.insert(std::move(next.name));
          continue;
        }
        path_.append("/").append(next.name);
        levels.push_back({std::move(next.name), next.identity, {}, {}});
        below = OpenDirectory(std::move(child));
        continue;
      }
      // As empty as it gets.
      if (levels.size() == 1) {
        if (level.found_more) stays(home_, kKeptChanging);
        return true;
      }
      const bool gave_up = level.found_more;
      const std::string name = std::move(level.name);
      levels.pop_back();
      if (levels.size() == 1) {
        below.reset();
      } else {
        FileDescriptor up = open_for_removal(below.fd(), "..", levels.back().identity, &mount_);
        if (!up.valid()) {
          if (out_of_descriptors(errno)) return false;
          stays(path_, "it was moved while it was removed");  // stop rather than wander off
          return true;
        }
        below = OpenDirectory(std::move(up));
      }
      path_.resize(path_.size() - name.size() - 1);
      const OpenDirectory& parent = levels.size() == 1 ? home_dir_ : below;
      if (parent.valid() && ::unlinkat(parent.fd(), name.c_str(), AT_REMOVEDIR) != 0 &&
          errno != ENOENT) {
        if (gave_up) {
          stays_in(name, kKeptChanging);
        } else {
          stays_in_place_of(name, errno);
        }
        (levels.size() == 1 ? home_skip_ : levels.back().skip).insert(name);
      }
    }
  }

  // Removal with a single descriptor to spare besides the home's, which a
  // process the hook left can bring about by lowering the suite's limit:
  // each subdirectory of the home is opened through the home's
  // descriptor, and the subdirectories in it are moved up into the home
  // before it is closed, so that no folder is more than one name away.
  // Each directory is opened once, so the work stays linear.
  void flat() {
    bool found_more = false;
    for (unsigned listing = 0; listing < kListings; ++listing) {
      path_ = home_;
      std::vector<Subdirectory> work = remove_files(home_dir_, home_skip_);
      found_more = !work.empty();
      if (!found_more) return;
      while (!work.empty()) {
        const Subdirectory next = std::move(work.back());
        work.pop_back();
        path_ = home_ + "/" + next.name;
        OpenDirectory dir(
            open_for_removal(home_dir_.fd(), next.name.c_str(), next.identity, &mount_));
        if (!dir.valid()) {
          stays(path_, errno);
          home_skip_.insert(next.name);
          continue;
        }
        for (Subdirectory& inner : remove_files(dir, {})) {
          std::optional<std::string> raised = raise_to_home(dir, inner.name);
          if (raised) work.push_back({std::move(*raised), inner.identity});
        }
        dir.reset();
        if (::unlinkat(home_dir_.fd(), next.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
          if (errno != ENOTEMPTY || left_.empty()) stays(path_, errno);
          home_skip_.insert(next.name);
        }
      }
    }
    if (found_more) stays(home_, kKeptChanging);
  }

  // Moves the subdirectory `name` of `dir` (at path_) up into the home
  // under a fresh name, which it returns.
  std::optional<std::string> raise_to_home(const OpenDirectory& dir, const std::string& name) {
    std::string fresh;
    struct stat st;
    do {
      fresh = ".auto-pick-removal-" + std::to_string(++raised_);
    } while (::fstatat(home_dir_.fd(), fresh.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0);
    if (::renameat(dir.fd(), name.c_str(), home_dir_.fd(), fresh.c_str()) != 0) {
      stays_in(name, errno);
      return std::nullopt;
    }
    return fresh;
  }

  // One pass over the directory at path_: unlinks everything in it but its
  // subdirectories, and lists those that are not in `skip`.
  std::vector<Subdirectory> remove_files(const OpenDirectory& dir,
                                         const std::set<std::string>& skip) {
    std::vector<Subdirectory> subdirectories;
    ::rewinddir(dir.stream());
    errno = 0;
    while (const dirent* entry = ::readdir(dir.stream())) {
      const std::string_view name = entry->d_name;
      struct stat st;
      if (name == "." || name == "..") {
      } else if (::fstatat(dir.fd(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) stays_in(name, errno);
      } else if (!S_ISDIR(st.st_mode)) {
        if (::unlinkat(dir.fd(), entry->d_name, 0) != 0 && errno != ENOENT) stays_in(name, errno);
      } else if (!skip.contains(std::string(name))) {
        subdirectories.push_back({std::string(name), identity_of(st)});
      }
      errno = 0;
    }
    if (errno != 0) stays(path_, errno);
    return subdirectories;
  }

  // A directory that could not go: not worth a word of its own when it
  // still holds what stayed below it.
  void stays_in_place_of(std::string_view name, int error) {
    if (error != ENOTEMPTY || left_.empty()) stays_in(name, error);
  }

  void stays_in(std::string_view name, int error) {
    std::string path = path_;
    stays(path.append("/").append(name), error);
  }

  void stays_in(std::string_view name, std::string_view why) {
    std::string path = path_;
    stays(path.append("/").append(name), why);
  }

  void stays(std::string_view path, int error) {
    switch (error) {
      case EXDEV:
        return stays(path, "it is on another mount, which removal never enters");
      case ESTALE:
        return stays(path, "another directory was put in its place");
      default:
        return stays(path, std::generic_category().message(error));
    }
  }

  void stays(std::string_view path, std::string_view why) { left_.add(path, why); }

  const std::string& home_;
  const DirectoryIdentity made_;
  FileDescriptor held_;     // until run() takes it
  OpenDirectory home_dir_;  // the home, listed through its own descriptor
  Mount mount_;
  std::set<std::string> home_skip_;  // subdirectories of the home that stayed
  std::string path_;                 // of the directory being worked on
  unsigned raised_ = 0;
  LeftBehind left_;
};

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
  std::string cwd = current_directory();
  if (!cwd.ends_with('/')) cwd += '/';
  return cwd + path;
}

std::string current_directory() {
  std::string cwd(256, '\0');
  while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
    if (errno != ERANGE) throw errno_error("getcwd");
    cwd.resize(cwd.size() * 2);
  }
  cwd.resize(cwd.find('\0'));
  return cwd;
}

MadeDirectory make_unique_directory(const std::string& parent, std::string_view prefix) {
  std::string path = parent;
  if (path.empty() || path.back() != '/') path += '/';
  path.append(prefix).append("XXXXXX");
  const std::string pattern = path;  // mkdtemp rewrites the template even when it fails
  if (::mkdtemp(path.data()) == nullptr) throw errno_error("mkdtemp " + pattern);
  try {
    return hold_directory(path);
  } catch (...) {
    ::rmdir(path.c_str());
    throw;
  }
}

MadeDirectory hold_directory(const std::string& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) throw errno_error("open " + path);
  return {path, identity_of(st), park(std::move(fd))};
}

DirectoryIdentity directory_identity(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) throw errno_error("lstat " + path);
  if (!S_ISDIR(st.st_mode)) throw errno_error(ENOTDIR, "lstat " + path);
  return identity_of(st);
}

namespace {

std::string remove_held(const std::string& path, const DirectoryIdentity& made,
                        FileDescriptor held) noexcept {
  try {
    return Removal(path, made, std::move(held)).run();
  } catch (...) {
    // Only allocation can throw here; removal failures are not fatal.
    return path + ": removal ran out of memory";
  }
}

}  // namespace

std::string remove_tree(MadeDirectory made) noexcept {
  return remove_held(made.path, made.identity, std::move(made.held));
}

std::string remove_tree(const std::string& path, const DirectoryIdentity& made) noexcept {
  return remove_held(path, made, FileDescriptor());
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
  write_all_and_close(std::move(file), contents, path);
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
