/*
 * Turns the host's payload into the hook's standard output: an auto-pick envelope on a clean
 * startup with no live session, a reorientation envelope when a cleared session is still bound to
 * a live one, and otherwise nothing.
 */
#include "vorn/session_start.h"

#include <stdexcept>

#include "suite/text/json_object.h"
#include "suite/text/lossy_utf8.h"
#include "vorn/live_registry.h"

namespace vorn {
namespace {

// A missing key reads as empty, so an absent source matches neither branch below.
std::string field(const SessionStart& start, const std::string& key) {
  auto it = start.payload.find(key);
  return it == start.payload.end() ? std::string() : it->second;
}

std::string envelope(std::string context) {
  autopick::JsonObject specific;
  specific.add("hookEventName", "SessionStart").add("additionalContext", std::move(context));
  autopick::JsonObject root;
  root.add("hookSpecificOutput", std::move(specific));
  return root.to_compact() + "\n";
}

}  // namespace

std::string session_start_output(const SessionStart& start) {
  const std::string source = field(start, "source");
  const std::string session_id = field(start, "session_id");
  const bool wrapper = start.payload.contains("agent_type");
  if (!start.zem_home) return {};
  LiveRegistry registry(*start.zem_home);

  // The registry is scanned last, so wrapper agents and hand-off children never cause a directory
  // read here.
  if (source == "startup" && !wrapper && !start.handoff_child && registry.empty()) {
    return envelope("<zem-live-auto-pick>\nNo live vorn session is running. Session " + session_id +
                    " will take the next live session that starts.\n</zem-live-auto-pick>");
  }
  if (source == "clear") {
    if (auto vorn_id = registry.bound_to(session_id)) {
      // A directory name that is not valid UTF-8 raises an error rather than producing an envelope
      // that is not UTF-8.
      if (!autopick::is_valid_utf8(*vorn_id))
        throw std::runtime_error(
            "the live session bound to this session has a name that is not UTF-8");
      return envelope("<morvane-reorientation vorn_id=\"" + *vorn_id +
                      "\">\nThe conversation was cleared. Live session " + *vorn_id +
                      " is still bound to session " + session_id + ".\n</morvane-reorientation>");
    }
  }
  return {};
}

}  // namespace vorn
