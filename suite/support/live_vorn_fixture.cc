#include "suite/support/live_vorn_fixture.h"

#include <exception>

#include "suite/support/case_failure.h"
#include "suite/support/case_rules.h"
#include "suite/platform/filesystem.h"
#include "suite/text/json_object.h"
#include "suite/platform/paths.h"
#include "suite/platform/process.h"

namespace autopick {

void write_live_vorn(const std::string& home, const std::string& vorn_id,
                     const std::string& session_id, SourceLocation where) {
  try {
    const std::string session_dir = join_path(join_path(home, "vornery"), vorn_id);
    create_directories(session_dir);
    write_file(join_path(session_dir, "ready"), "");
    const auto parent_pid = static_cast<std::uint64_t>(current_process_id());
    JsonObject info;
    info.add("vorn_id", vorn_id)
        .add("started", "2026-05-16 00:00:00 PDT")
        .add("mode", "listen")
        .add("pid", static_cast<std::uint64_t>(current_process_id()))
        .add("session_id", session_id)
        .add("state", "live")
        .add("parent_pid", parent_pid);
    // Serialised before the file is opened, so a bad value leaves no broken file.
    const std::string json = info.to_compact();
    write_file(join_path(session_dir, "info.json"), json);
  } catch (const std::exception& e) {
    fail_step(kRuleNoFixture, e, where);
  }
}

}  // namespace autopick
