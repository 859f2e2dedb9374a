#pragma once

#include <map>
#include <optional>
#include <string>

namespace vorn {

struct SessionStart {
  std::map<std::string, std::string> payload;  // text members of the host's payload
  std::optional<std::string> zem_home;
  bool handoff_child = false;  // VORN_HANDOFF_CHILD=1
};

// What the hook prints on standard output for this start: the host's
// envelope, or nothing.
//  - A clean startup (no agent type, not a hand-off child, no live session)
//    gets the auto-pick block.
//  - A cleared session bound to a live session gets the reorientation block.
//  - Everything else, wrapper agents and hand-off children included, gets
//    nothing: those sessions must never be auto-picked.
// Throws std::runtime_error when the output cannot be written as JSON.
std::string session_start_output(const SessionStart& start);

}  // namespace vorn
