#pragma once

#include <optional>
#include <string>

namespace autopick {

// What the build recorded of a hook it makes: the hook's file; the record
// each build writes as it begins (a token of that build), and the one
// written once the hook is built (that token, then the SHA-256 and path of
// each source it was built from); and the sources it compiles for the
// hook, one a line after the folders relative ones are in.
struct HookRecords {
  std::string hook;
  std::string began;
  std::string finished;
  std::string sources;
};

// Why the hook at `records.hook` may be the program of an older build,
// with `rebuild` (a command) as the fix; nothing when it is as its build
// left it, or when it is not there (the case says so itself). A build that
// began and ended before the hook was built again (a compile, a library, a
// generator or another target failed, or it built only part of the
// project) is one reason; a source changed since the hook was built, with
// no build since, is another.
std::optional<std::string> stale_hook_reason(const HookRecords& records,
                                             const std::string& rebuild);

}  // namespace autopick
