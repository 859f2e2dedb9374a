/*
 * Path helpers for POSIX: only '/' separates components and executables have no suffix.
 */
#include "suite/support/paths.h"

namespace autopick {
namespace {
std::size_t last_separator(std::string_view path) { return path.rfind('/'); }
}  // namespace

std::string_view executable_suffix() { return ""; }

// A slash is added only when dir is non-empty and does not already end in one: ("a/", "b") gives
// a/b and ("", "b") gives b.
std::string join_path(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (!path.empty() && path.back() != '/') path += '/';
  return path.append(name);
}

// "/x" yields an empty parent, the same as a path with no slash, and "a/b/" yields a/b.
std::string_view parent_path(std::string_view path) {
  const std::size_t at = last_separator(path);
  return at == std::string_view::npos ? std::string_view() : path.substr(0, at);
}

std::string_view last_component(std::string_view path) {
  const std::size_t at = last_separator(path);
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

bool has_directory_part(std::string_view path) {
  return last_separator(path) != std::string_view::npos;
}

}  // namespace autopick
