#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

struct MadeDirectory {
  std::string path;
  DirectoryIdentity identity;
};

// Creates a fresh, empty, owner-only directory under `parent` whose name
// starts with `prefix` and ends in an unpredictable suffix.
MadeDirectory make_unique_directory(const std::string& parent, std::string_view prefix);

// The identity of the directory at `path` itself, never through a link at
// its last component.
DirectoryIdentity directory_identity(const std::string& path);

// Removes the directory `made` and everything below it, never following a
// link, never entering a mount, and making read-only directories writable
// on the way. Whatever stands at `path` must be that directory: a link or
// file put in its place is removed as itself, and another directory keeps
// all it holds. Returns what stayed ("PATH: why", the first entry and a
// count of the rest), or an empty text when everything went.
std::string remove_tree(const std::string& path, const DirectoryIdentity& made) noexcept;

// Creates `path` and every missing parent.
void create_directories(const std::string& path);

// Creates or truncates `path` and writes `contents` to it.
void write_file(const std::string& path, std::string_view contents);

// `path` as the system resolves it from the working directory: absolute,
// unchanged when it already was.
std::string absolute_path(const std::string& path);

// Whether anything, even a dangling link, exists at `path`.
bool entry_exists(const std::string& path);

// Throws, naming the path, unless `path` is a regular file (links followed).
void require_regular_file(const std::string& path);

}  // namespace autopick
