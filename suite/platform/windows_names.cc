/*
 * Reads Windows paths as plain text: it finds the root at the start of a path, the final file name
 * Windows would open, and whether that name is a batch file. Case is ignored for ASCII letters
 * only, with no locale, so results are the same on every system.
 */
#include "suite/platform/windows_names.h"

namespace autopick {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Where the component that starts at `from` ends, its separator included.
std::size_t past_component(std::string_view path, std::size_t from) {
  std::size_t end = from;
  while (end < path.size() && !is_separator(path[end])) ++end;
  // The separator is counted into the component; e.g. on "\\server\share\x", a call from 2 gives 9
  // and a call from 9 gives 15, just past "share\".
  return end < path.size() ? end + 1 : end;
}

}  // namespace

std::size_t windows_root_length(std::string_view path) {
  const auto separator_at = [&](std::size_t i) { return i < path.size() && is_separator(path[i]); };
  if (separator_at(0) && separator_at(1)) {
    if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && separator_at(3)) {
      // substr clamps, so a short path simply fails the match; "\\?\UNC\server\share\" skips its
      // 8-character prefix, then server and share.
      if (same_ignoring_case(path.substr(4, 4), "UNC\\"))
        return past_component(path, past_component(path, 8));
      return past_component(path, 4);
    }
    return past_component(path, past_component(path, 2));
  }
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  // "C:" alone is a root of 2, a path relative to that drive's current folder, which
  // windows_file_name relies on.
  if (drive) return separator_at(2) ? 3 : 2;
  return separator_at(0) ? 1 : 0;
}

std::string_view windows_file_name(std::string_view path) {
  if (const std::size_t last = path.find_last_of("\\/"); last != std::string_view::npos)
    path.remove_prefix(last + 1);
  else if (windows_root_length(path) == 2)
    path.remove_prefix(2);  // "C:hook.bat", in that drive's current folder
  // Cuts at the first ':' left in the name, dropping a stream suffix such as "::$DATA".
  path = path.substr(0, path.find(':'));
  while (!path.empty() && (path.back() == '.' || path.back() == ' ')) path.remove_suffix(1);
  return path;
}

bool names_batch_file(std::string_view path) {
  const std::string_view name = windows_file_name(path);
  // A name shorter than 4 characters cannot hold ".bat" or ".cmd", while a bare ".bat" does count.
  if (name.size() < 4) return false;
  const std::string_view suffix = name.substr(name.size() - 4);
  return same_ignoring_case(suffix, ".bat") || same_ignoring_case(suffix, ".cmd");
}

}  // namespace autopick
