// Plays the coding-assistant host for `vorn plugin-session-start` and checks
// when the hook may, and may not, auto-pick a live session.

#include "suite/auto_pick_integration.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "suite/support/case_failure.h"
#include "suite/support/case_registry.h"
#include "suite/support/case_rules.h"
#include "suite/support/env_lock.h"
#include "suite/support/hook_checks.h"
#include "suite/support/hook_command.h"
#include "suite/support/hook_contract.h"
#include "suite/support/hook_text.h"
#include "suite/support/live_vorn_fixture.h"
#include "suite/support/run_hook.h"
#include "suite/support/temp_home.h"
#include "suite/support/zem_home_guard.h"
#include "suite/text/output_lines.h"

namespace autopick {
namespace {

constexpr char kSourceFile[] = "suite/auto_pick_integration.cpp";

// A clean startup: empty home, no special variables. The hook must succeed
// and print the host's envelope carrying the auto-pick tag.
constexpr unsigned emits_auto_pick_on_clean_startup_line = __LINE__ + 1;
void emits_auto_pick_on_clean_startup() {
  auto lock = acquire_env_lock();
  TempHome home;
  ZemHomeGuard zem_home(home.path());

  HookCommand hook = vorn_cmd(home.path());
  hook.payload = STARTUP_PAYLOAD;
  const HookText output = decode(run_hook(std::move(hook)));

  if (!output.status.success())
    fail_quoting(
        {kRuleExitedNonZero, ": status=", describe(output.status), " stderr=", output.err});
  const auto line = first_line_containing(output.out, {kEnvelopeKey, kAutoPickTagName});
  if (!line)
    fail_quoting({kRuleNoEnvelope, "; got stdout:\n", output.out, "\nstderr:\n", output.err});
  if (line->find(kSessionStartEvent) == line->npos)
    fail_quoting({kRuleEnvelopeEvent, "; got: ", *line});
  if (line->find(kAutoPickTag) == line->npos) fail_quoting({kRuleEnvelopeTag, "; got: ", *line});
}

// A startup of the kethra agent type is a wrapper session: no auto-pick,
// and not a word about it.
constexpr unsigned rejects_kethra_wrapper_agent_type_line = __LINE__ + 1;
void rejects_kethra_wrapper_agent_type() {
  auto lock = acquire_env_lock();
  TempHome home;
  ZemHomeGuard zem_home(home.path());

  HookCommand hook = vorn_cmd(home.path());
  hook.payload =
      R"({"source":"startup","agent_type":"kethra","session_id":"00000000-0000-4000-8000-000000000000"})";
  const HookText output = decode(run_hook(std::move(hook)));

  require_absent(output.out, kAutoPickTag, kRuleKethraStdout, "; got stdout:\n");
  require_absent(output.err, kAutoPickWord, kRuleKethraStderr, "; got stderr:\n");
}

// A hand-off child was started by another session, which owns the pick.
constexpr unsigned rejects_silently_when_handoff_child_line = __LINE__ + 1;
void rejects_silently_when_handoff_child() {
  auto lock = acquire_env_lock();
  TempHome home;
  ZemHomeGuard zem_home(home.path());

  HookCommand hook = vorn_cmd(home.path());
  hook.set_env("VORN_HANDOFF_CHILD", "1");
  hook.payload = STARTUP_PAYLOAD;
  const HookText output = decode(run_hook(std::move(hook)));

  require_absent(output.out, kAutoPickTag, kRuleHandoffStdout, "; got stdout:\n");
  require_absent(output.err, kAutoPickWord, kRuleHandoffStderr, "; got stderr:\n");
}

// A cleared session bound to a live one takes the reorientation path, which
// must stay disjoint from auto-pick; the reorientation block may or may not
// appear.
constexpr unsigned coexists_with_morvane_reorientation_on_clear_line = __LINE__ + 1;
void coexists_with_morvane_reorientation_on_clear() {
  auto lock = acquire_env_lock();
  TempHome home;
  ZemHomeGuard zem_home(home.path());
  write_live_vorn(home.path(), "phase33-test-clear", TEST_SESSION_ID);

  HookCommand hook = vorn_cmd(home.path());
  hook.set_env("VORN_SESSION_ID", TEST_SESSION_ID);
  hook.set_env("ZEM_TRAMPOLINE_GUARD", "1");
  hook.payload = R"({"source":"clear","session_id":")" + std::string(TEST_SESSION_ID) + R"("})";
  const HookText output = decode(run_hook(std::move(hook)));

  require_absent(output.out, kAutoPickTag, kRuleClearStdout,
                 " (disjointness with reorientation path); got stdout:\n");
  require_absent(output.err, kAutoPickWord, kRuleClearStderr, "; got stderr:\n");
}

// In ascending order of name.
constexpr std::array kCases = {
    integration_case("coexists_with_morvane_reorientation_on_clear", kSourceFile,
                     coexists_with_morvane_reorientation_on_clear_line,
                     coexists_with_morvane_reorientation_on_clear),
    integration_case("emits_auto_pick_on_clean_startup", kSourceFile,
                     emits_auto_pick_on_clean_startup_line, emits_auto_pick_on_clean_startup),
    integration_case("rejects_kethra_wrapper_agent_type", kSourceFile,
                     rejects_kethra_wrapper_agent_type_line, rejects_kethra_wrapper_agent_type),
    integration_case("rejects_silently_when_handoff_child", kSourceFile,
                     rejects_silently_when_handoff_child_line, rejects_silently_when_handoff_child),
};

}  // namespace

std::span<const CaseDescriptor> suite_cases() { return kCases; }

}  // namespace autopick

// The project's own tests link the cases without this entry.
#ifndef AUTO_PICK_INTEGRATION_NO_ENTRY
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  autopick::register_cases(autopick::kCases);
  return RUN_ALL_TESTS();
}
#endif
