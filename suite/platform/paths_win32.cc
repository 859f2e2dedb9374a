#include "suite/platform/paths.h"

namespace autopick {

std::string_view executable_suffix() { return ".exe"; }

bool is_path_separator(char c) { return c == '\\' || c == '/'; }

char preferred_separator() { return '\\'; }

// A drive ("C:vorn.exe") names a directory too: that drive's current one.
bool has_directory_part(std::string_view path) {
  return path.find_first_of("\\/:") != std::string_view::npos;
}

}  // namespace autopick
