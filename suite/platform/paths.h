#pragma once

#include <string>
#include <string_view>

// How this platform spells paths. The scaffold builds and takes apart
// paths only through these.
namespace autopick {

// What executables carry after their name: "" here, ".exe" on Windows.
std::string_view executable_suffix();

// Whether `c` separates path components: '/' here; on Windows '\' too.
bool is_path_separator(char c);

// The separator this platform writes between components.
char preferred_separator();

// `dir` and `name` joined by one separator.
std::string join_path(std::string_view dir, std::string_view name);

// Everything before the last separator of `path` (empty when it has none),
// and everything after it.
std::string_view parent_path(std::string_view path);
std::string_view last_component(std::string_view path);

// Whether `path` names a directory at all, rather than a bare name that a
// program search would look up.
bool has_directory_part(std::string_view path);

}  // namespace autopick
