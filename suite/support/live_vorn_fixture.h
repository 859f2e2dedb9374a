#pragma once

#include <cstdint>
#include <string>

#include "suite/support/source_location.h"

namespace autopick {

// The registry's layout under a home: <kRegistryFolder>/<vorn_id>/ holds an
// empty <kReadyFile> and the session's <kInfoFile>.
inline constexpr char kRegistryFolder[] = "vornery";
inline constexpr char kReadyFile[] = "ready";
inline constexpr char kInfoFile[] = "info.json";

// The info file of a live session whose process, and its parent, is `pid`.
std::string live_vorn_info(const std::string& vorn_id, const std::string& session_id,
                           std::uint64_t pid);

// Places one live session into the registry under `home`, as the hook reads
// it: vornery/<vorn_id>/ready (empty) and vornery/<vorn_id>/info.json, both
// created or truncated, directories created as needed. The session's pid
// and parent_pid are the suite's own. Fails the case on any error, at the
// caller's line.
void write_live_vorn(const std::string& home, const std::string& vorn_id,
                     const std::string& session_id,
                     SourceLocation where = SourceLocation::current());

}  // namespace autopick
