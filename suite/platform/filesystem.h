#pragma once

#include <string>
#include <string_view>

// File-system services the scaffold needs. Errors are thrown as
// std::system_error (or std::runtime_error) whose text names the path.
namespace autopick {

// The platform's directory for temporary files (TMPDIR honoured), as an
// absolute path.
std::string temp_root();

// Creates a fresh, empty, owner-only directory under `parent` whose name
// starts with `prefix` and ends in an unpredictable suffix.
std::string make_unique_directory(const std::string& parent, std::string_view prefix);

// Removes `path` and everything below it, never following a link and
// making read-only directories writable on the way. Returns false when
// something could not be removed.
bool remove_tree(const std::string& path) noexcept;

// Creates `path` and every missing parent.
void create_directories(const std::string& path);

// Creates or truncates `path` and writes `contents` to it.
void write_file(const std::string& path, std::string_view contents);

// Whether anything, even a dangling link, exists at `path`.
bool entry_exists(const std::string& path);

// Throws, naming the path, unless `path` is a regular file (links followed).
void require_regular_file(const std::string& path);

}  // namespace autopick
