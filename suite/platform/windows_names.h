#pragma once

#include <cstddef>
#include <string_view>

// How Windows reads a path, for decisions the suite takes before the system
// sees the name. Pure text handling, so that every system builds and tests
// it.
namespace autopick {

// The length of the root that begins `path`, which is no folder to create:
// "C:\" or "C:", "\", "\\server\share\", and "\\?\" or "\\.\" followed by
// a drive ("\\?\C:\"), a volume or "UNC\server\share\". 0 for a relative
// path.
std::size_t windows_root_length(std::string_view path);

// Whether Windows would hand `path` to cmd.exe as a batch file. It judges
// the last component as the system opens it: any ":stream" suffix and the
// trailing dots and blanks it drops are taken off, so that "hook.bat.",
// "hook.BAT " and "hook.cmd::$DATA" all count.
bool names_batch_file(std::string_view path);

}  // namespace autopick
