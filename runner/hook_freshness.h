#pragma once

#include <optional>
#include <string>

namespace autopick {

// What the build recorded of a hook it makes: the hook's file; the record
// each build of it writes as it begins, and the one written once the hook
// is built (each holds a token of that build); and the sources it compiles
// for the hook, one a line after the folder that relative ones are in.
struct HookRecords {
  std::string hook;
  std::string began;
  std::string finished;
  std::string sources;
};

// Why the hook at `records.hook` may be the program of an older build,
// with `rebuild` (a command) as the fix; nothing when it is as its build
// left it, or when it is not there (the case says so itself). A build that
// began on it and ended before it was built (a compile, a library, a
// generator or another target failed) is one reason; a source changed
// after the hook was written, with no build since, is another.
std::optional<std::string> stale_hook_reason(const HookRecords& records,
                                             const std::string& rebuild);

}  // namespace autopick
