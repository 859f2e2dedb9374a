#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "suite/platform/file_descriptor.h"

// File-system services the scaffold needs. Errors are thrown as
// std::system_error (or std::runtime_error) whose text names the path.
namespace autopick {

// The platform's directory for temporary files (TMPDIR honoured), as an
// absolute path.
std::string temp_root();

// Which directory a path led to, as the system tells directories apart:
// the device and inode here, the volume serial and file id on Windows.
struct DirectoryIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  friend bool operator==(const DirectoryIdentity&, const DirectoryIdentity&) = default;
};

// A directory to be removed later. On POSIX it is held open from the
// start, on a descriptor above the low numbers, so that its removal keeps
// a checked way in: a process the hook left may lower the suite's
// descriptor limit, or swap the directory's path for a link.
struct MadeDirectory {
  std::string path;
  DirectoryIdentity identity;
  FileDescriptor held;  // none on Windows, which needs none
};

// Creates a fresh, empty, owner-only directory under `parent` whose name
// starts with `prefix` and ends in an unpredictable suffix.
MadeDirectory make_unique_directory(const std::string& parent, std::string_view prefix);

// The directory at `path` itself (never through a link at its last
// component), held as make_unique_directory holds what it makes.
MadeDirectory hold_directory(const std::string& path);

// The identity of the directory at `path` itself, never through a link at
// its last component.
DirectoryIdentity directory_identity(const std::string& path);

// Removes the directory `made` and everything below it, never following a
// link, never entering a mount, and making read-only directories writable
// on the way; everything it renames or removes is named relative to a
// directory it has proved to be in the home. Whatever stands at its path
// must be that directory: a link or file put in its place is removed as
// itself, and another directory keeps all it holds. A folder that keeps
// changing is listed a few times and then left. Returns what stayed
// ("PATH: why", the first entry and a count of the rest), or an empty
// text when everything went.
std::string remove_tree(MadeDirectory made) noexcept;

// The same for a directory known by its path and identity, which removal
// opens when it starts.
std::string remove_tree(const std::string& path, const DirectoryIdentity& made) noexcept;

// Creates `path` and every missing parent.
void create_directories(const std::string& path);

// Creates or truncates `path` and writes `contents` to it.
void write_file(const std::string& path, std::string_view contents);

// `path` as the system resolves it from the working directory: absolute,
// unchanged when it already was.
std::string absolute_path(const std::string& path);

// The working directory, as an absolute path.
std::string current_directory();

// Whether anything, even a dangling link, exists at `path`.
bool entry_exists(const std::string& path);

// Throws, naming the path, unless `path` is a regular file (links followed).
void require_regular_file(const std::string& path);

}  // namespace autopick
