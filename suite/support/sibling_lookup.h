#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "suite/support/source_location.h"

namespace autopick {

// The build announces the path of each executable it made in BUILD_EXE_<name>,
// and a launcher to run them under (an emulator, valgrind, ...) in
// BUILD_TARGET_LAUNCHER.
inline constexpr std::string_view kAnnouncementPrefix = "BUILD_EXE_";
inline constexpr std::string_view kLauncherVariable = "BUILD_TARGET_LAUNCHER";

struct SiblingProgram {
  std::string program;                    // the sibling, or the launcher
  std::vector<std::string> leading_args;  // launcher arguments, then the sibling
  bool search_path = false;               // only a launcher is looked for in PATH
};

// Finds the executable `name` of the same build: the announced path, else
// `name` beside the running suite (or beside its parent folder when that is
// "deps"). `env` is the suite's environment ("NAME=VALUE" entries);
// `self_exe` yields the suite's own path and is asked only when nothing is
// announced. The sibling runs as exactly the file that was checked, never
// one found by a search. Fails the case, at `where`, when no regular file is
// found.
SiblingProgram find_sibling(std::string_view name, const std::vector<std::string>& env,
                            const std::function<std::string()>& self_exe,
                            SourceLocation where = SourceLocation::current());

// Splits a launcher setting at every single blank, keeping empty pieces.
std::vector<std::string> split_launcher(std::string_view launcher);

}  // namespace autopick
