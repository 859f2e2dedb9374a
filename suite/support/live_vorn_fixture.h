#pragma once

#include <string>

#include "suite/support/source_location.h"

namespace autopick {

// Places one live session into the registry under `home`, as the hook reads
// it: vornery/<vorn_id>/ready (empty) and vornery/<vorn_id>/info.json, both
// created or truncated, directories created as needed. The session's pid
// and parent_pid are the suite's own. Fails the case on any error, at the
// caller's line.
void write_live_vorn(const std::string& home, const std::string& vorn_id,
                     const std::string& session_id,
                     SourceLocation where = SourceLocation::current());

}  // namespace autopick
