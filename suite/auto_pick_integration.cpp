// Plays the coding-assistant host for `vorn plugin-session-start` and checks
// when the hook may, and may not, auto-pick a live session.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "support/case_failure.h"
#include "support/case_registry.h"
#include "support/env_lock.h"
#include "support/hook_checks.h"
#include "support/hook_command.h"
#include "support/hook_contract.h"
#include "support/hook_text.h"
#include "support/output_lines.h"
#include "support/run_hook.h"
#include "support/temp_home.h"
#include "support/zem_home_guard.h"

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
    fail("vorn plugin-session-start exited non-zero: status=" + describe(output.status) +
         " stderr=" + output.err);
  const auto line = first_line_containing(output.out, {ENVELOPE_KEY, AUTO_PICK_TAG_NAME});
  if (!line)
    fail("expected stdout to contain a hookSpecificOutput line with <zem-live-auto-pick>; got "
         "stdout:\n" + output.out + "\nstderr:\n" + output.err);
  if (line->find(SESSION_START_EVENT) == line->npos)
    fail("envelope must carry SessionStart hookEventName; got: " + std::string(*line));
  if (line->find(AUTO_PICK_TAG) == line->npos)
    fail("envelope must contain <zem-live-auto-pick> tag; got: " + std::string(*line));
}

// In ascending order of name.
constexpr std::array kCases = {
    integration_case("emits_auto_pick_on_clean_startup", kSourceFile,
                     emits_auto_pick_on_clean_startup_line, emits_auto_pick_on_clean_startup),
};

}  // namespace
}  // namespace autopick

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  autopick::register_cases(autopick::kCases);
  return RUN_ALL_TESTS();
}
