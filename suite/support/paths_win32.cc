/*
 * Path helpers for Windows: both slash forms separate components, joining adds a backslash and
 * executables end in .exe.
 */
#include "suite/support/paths.h"

namespace autopick {
namespace {
// Both separate components on Windows, and a drive ("C:") ends a prefix.
std::size_t last_separator(std::string_view path) { return path.find_last_of("\\/"); }
bool is_separator(char c) { return c == '\\' || c == '/'; }
}  // namespace

std::string_view executable_suffix() { return ".exe"; }

// A separator is added after a bare drive too, so ("C:", "x") gives C:\x.
std::string join_path(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (!path.empty() && !is_separator(path.back())) path += '\\';
  return path.append(name);
}

std::string_view parent_path(std::string_view path) {
  const std::size_t at = last_separator(path);
  return at == std::string_view::npos ? std::string_view() : path.substr(0, at);
}

std::string_view last_component(std::string_view path) {
  const std::size_t at = last_separator(path);
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

// A colon alone also counts, so a drive-relative path such as C:x has a directory part even
// without a separator.
bool has_directory_part(std::string_view path) {
  return last_separator(path) != std::string_view::npos || path.find(':') != std::string_view::npos;
}

}  // namespace autopick
