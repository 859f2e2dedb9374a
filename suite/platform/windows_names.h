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

// The name of the file that `path` opens, as Windows reads its last
// component: any ":stream" suffix and the trailing dots and blanks the
// system drops are taken off, so that "hook.bat.", "hook.BAT " and
// "hook.cmd::$DATA" all name hook.bat or hook.cmd. No root hides the name:
// "\\.\hook.bat" and "\\server\hook.bat" name hook.bat too. Empty when
// nothing after the root names a file ("C:\", "\\server\", "C:").
std::string_view windows_file_name(std::string_view path);

// Whether Windows would hand `path` to cmd.exe as a batch file.
bool names_batch_file(std::string_view path);

}  // namespace autopick
