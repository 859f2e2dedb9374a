/*
 * POSIX path spelling: only '/' separates, executables have no suffix, and any slash marks a
 * directory part.
 */
#include "suite/platform/paths.h"

namespace autopick {

std::string_view executable_suffix() { return ""; }

bool is_path_separator(char c) { return c == '/'; }

char preferred_separator() { return '/'; }

bool has_directory_part(std::string_view path) { return path.find('/') != std::string_view::npos; }

}  // namespace autopick
