#pragma once

#include <string>

#include "suite/platform/exit_status.h"
#include "suite/support/case_rules.h"
#include "suite/support/hook_command.h"
#include "suite/support/source_location.h"

namespace autopick {

// What one hook run left behind. A stream whose reading failed is empty.
struct HookOutput {
  ExitStatus status;
  std::string stdout_bytes;
  std::string stderr_bytes;
};

// Runs `command` to its end, with its payload on standard input followed by
// end of input, and captures both output streams whole. There is no time
// limit and the child is never killed. Fails the case with "failed to run
// vorn plugin-session-start: ..." when the child cannot be started or waited
// for, reported at the caller's line. Needs env_lock held: the child's
// environment is read from the suite's.
HookOutput run_hook(HookCommand command, SourceLocation where = SourceLocation::current());

}  // namespace autopick
