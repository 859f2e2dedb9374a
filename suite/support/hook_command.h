#pragma once

#include <string>
#include <vector>

#include "suite/support/environment_edits.h"
#include "suite/support/source_location.h"

namespace autopick {

// One run of the hook: what to start, how its environment differs from the
// suite's, and what it reads on standard input.
struct HookCommand {
  std::string program;            // the hook, or the launcher that starts it
  std::vector<std::string> args;  // everything after the program
  std::vector<EnvEdit> env_edits;
  std::string payload;
  bool search_program = false;  // look for `program` in PATH (a launcher only)

  void set_env(std::string name, std::string value);
  void remove_env(std::string name);
};

// `vorn plugin-session-start` against `home`: the sibling executable (under
// the build's launcher, if any), with ZEM_HOME, HOME and USERPROFILE naming
// the home and the variables that steer the hook's rejections removed.
// Fails the case, at the caller's line, when the sibling cannot be found.
// Needs env_lock held.
HookCommand vorn_cmd(const std::string& home, SourceLocation where = SourceLocation::current());

}  // namespace autopick
