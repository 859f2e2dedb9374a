#pragma once

#include <string>

#include "suite/platform/exit_status.h"
#include "suite/support/run_hook.h"
#include "suite/support/source_location.h"

namespace autopick {

// A hook run with both streams decoded to text, as the checks see it.
struct HookText {
  ExitStatus status;
  std::string out;
  std::string err;
};

// Lossy UTF-8 decoding of both streams; valid output is not copied. Fails
// the case at the caller's line when the text does not fit in memory.
HookText decode(HookOutput output, SourceLocation where = SourceLocation::current());

}  // namespace autopick
