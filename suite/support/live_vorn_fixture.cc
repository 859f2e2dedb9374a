/*
 * Writes a live session into a home's registry. live_vorn_info renders the session's fields as
 * compact JSON. write_live_vorn creates the session folder, then the empty ready file, then the
 * info file. Any exception on the way becomes a case failure at the caller's line, and then
 * note_live_vorn records the session's id pair.
 */
#include "suite/support/live_vorn_fixture.h"

#include <exception>

#include "suite/platform/filesystem.h"
#include "suite/platform/paths.h"
#include "suite/platform/process.h"
#include "suite/support/case_failure.h"
#include "suite/support/case_rules.h"
#include "suite/support/case_transcript.h"
#include "suite/text/json_object.h"

namespace autopick {

std::string live_vorn_info(const std::string& vorn_id, const std::string& session_id,
                           std::uint64_t pid) {
  JsonObject info;
  // Keys appear in the output in this order, and the same pid fills both pid and parent_pid.
  info.add("vorn_id", vorn_id)
      .add("started", "2026-05-16 00:00:00 PDT")
      .add("mode", "listen")
      .add("pid", pid)
      .add("session_id", session_id)
      .add("state", "live")
      .add("parent_pid", pid);
  return info.to_compact();
}

void write_live_vorn(const std::string& home, const std::string& vorn_id,
                     const std::string& session_id, SourceLocation where) {
  try {
    const std::string session_dir = join_path(join_path(home, kRegistryFolder), vorn_id);
    // The ready file is written before info.json.
    create_directories(session_dir);
    write_file(join_path(session_dir, kReadyFile), "");
    // Serialised before the file is opened, so a bad value leaves no broken file.
    const std::string json =
        live_vorn_info(vorn_id, session_id, static_cast<std::uint64_t>(current_process_id()));
    write_file(join_path(session_dir, kInfoFile), json);
  } catch (const std::exception& e) {
    fail_step(kRuleNoFixture, e, where);
  }
  note_live_vorn(vorn_id, session_id);
}

}  // namespace autopick
