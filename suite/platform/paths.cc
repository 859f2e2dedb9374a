/*
 * Splits and joins paths around the last character that is_path_separator accepts, so one body
 * serves each platform's separator rules.
 */
#include "suite/platform/paths.h"

namespace autopick {
namespace {
// Scans from the end, so "a/b/c" gives 3; an empty path or one with no separator gives npos.
std::size_t last_separator(std::string_view path) {
  for (std::size_t at = path.size(); at > 0; --at)
    if (is_path_separator(path[at - 1])) return at - 1;
  return std::string_view::npos;
}
}  // namespace

std::string join_path(std::string_view dir, std::string_view name) {
  std::string path(dir);
  // Adds a separator only between a nonempty dir and a name that lacks one: ("a/", "b") and ("",
  // "b") give "a/b" and "b".
  if (!path.empty() && !is_path_separator(path.back())) path += preferred_separator();
  return path.append(name);
}

std::string_view parent_path(std::string_view path) {
  const std::size_t at = last_separator(path);
  // A root-level "/x" also gets an empty parent, the same as a bare name.
  return at == std::string_view::npos ? std::string_view() : path.substr(0, at);
}

std::string_view last_component(std::string_view path) {
  const std::size_t at = last_separator(path);
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

}  // namespace autopick
