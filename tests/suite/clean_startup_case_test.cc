// Runs the built suite's clean-startup case against fake hooks, one per
// outcome the case can have.

#include <gtest/gtest.h>

#include "tests/helpers/canned_hook.h"
#include "tests/helpers/scratch.h"

namespace autopick {
namespace {

using namespace testing_support;

// The envelope the case accepts: no blank after the "hookEventName" colon, and the literal tag
// inside additionalContext. Rows append "\n", "\r\n" or nothing to it, and may put other lines
// before it.
const std::string kEnvelope =
    R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"<zem-live-auto-pick>pick</zem-live-auto-pick>"}})";
// Identical except for one blank after the "hookEventName" colon. The case then reports the
// SessionStart event as missing even though the tag is there, so the event match is exact text.
const std::string kSpacedEvent =
    R"({"hookSpecificOutput":{"hookEventName": "SessionStart","additionalContext":"<zem-live-auto-pick>"}})";
// Carries both faults at once. The row that uses it shows that only the event fault is reported.
const std::string kSpacedEventEscapedTag =
    R"({"hookSpecificOutput":{"hookEventName": "SessionStart","additionalContext":"\u003czem-live-auto-pick\u003e"}})";
const std::string kEscapedTag =
    R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"\u003czem-live-auto-pick\u003e"}})";

// One table row. hook holds what the canned hook prints on stdout and stderr and the status it
// exits with; failure is the message the case must report.
struct CleanStartupRow {
  const char* label;
  CannedOutput hook;
  std::string failure;  // empty: the case passes
};

// Lets GoogleTest name a failing row by its label instead of printing the struct's bytes.
void PrintTo(const CleanStartupRow& row, std::ostream* os) { *os << row.label; }

class CleanStartupCase : public ::testing::TestWithParam<CleanStartupRow> {};

// Only the clean-startup case of the built suite runs, with the row's hook as vorn. A pass must
// show the one-test summary; a failure must exit with 1 and show the row's message in the form
// failure_report gives it.
TEST_P(CleanStartupCase, ReportsExactlyTheOutcomeOfTheHooksOutput) {
  const CleanStartupRow& row = GetParam();
  ScratchDir dir;
  ProgramRun run =
      run_suite_case(write_canned_hook(dir, row.hook), "emits_auto_pick_on_clean_startup");
  if (row.failure.empty()) {
    EXPECT_TRUE(run.status.success()) << run.out;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test."), std::string::npos) << run.out;
  } else {
    EXPECT_EQ(run.status.code, 1) << run.out;
    EXPECT_NE(run.out.find(failure_report(row.failure)), std::string::npos) << run.out;
  }
}

// Each label becomes the test's name suffix, so labels must be unique and valid as names. In
// non_zero_exit_fails_first, stdout holds a good envelope, yet status 3 and stderr "boom\n" give
// "status=exit status: 3 stderr=boom\n", because the status is checked first.
INSTANTIATE_TEST_SUITE_P(
    Table, CleanStartupCase,
    ::testing::Values(
        CleanStartupRow{"envelope_passes", {kEnvelope + "\n", "", 0}, ""},
        CleanStartupRow{"envelope_after_other_lines_passes",
                        {"booting\n{\"hookSpecificOutput\":{}}\n" + kEnvelope + "\n", "", 0},
                        ""},
        CleanStartupRow{"crlf_line_passes", {kEnvelope + "\r\n", "", 0}, ""},
        CleanStartupRow{"last_line_without_feed_passes", {"x\n" + kEnvelope, "", 0}, ""},
        CleanStartupRow{
            "stderr_diagnostics_pass", {kEnvelope + "\n", "warning: auto-pick slow\n", 0}, ""},
        CleanStartupRow{"non_zero_exit_fails_first",
                        {kEnvelope + "\n", "boom\n", 3},
                        "vorn plugin-session-start exited non-zero: status=exit status: 3 "
                        "stderr=boom\n"},
        CleanStartupRow{"empty_stdout",
                        {"", "nothing to say", 0},
                        "expected stdout to contain a hookSpecificOutput line with "
                        "<zem-live-auto-pick>; got stdout:\n\nstderr:\nnothing to say"},
        CleanStartupRow{"key_and_tag_on_different_lines",
                        {"{\"hookSpecificOutput\":{}}\n<zem-live-auto-pick>\n", "", 0},
                        "expected stdout to contain a hookSpecificOutput line with "
                        "<zem-live-auto-pick>; got stdout:\n{\"hookSpecificOutput\":{}}\n"
                        "<zem-live-auto-pick>\n\nstderr:\n"},
        CleanStartupRow{"blank_after_colon",
                        {kSpacedEvent + "\n", "", 0},
                        "envelope must carry SessionStart hookEventName; got: " + kSpacedEvent},
        CleanStartupRow{"escaped_tag",
                        {kEscapedTag + "\n", "", 0},
                        "envelope must contain <zem-live-auto-pick> tag; got: " + kEscapedTag},
        // The event is checked before the tag.
        CleanStartupRow{
            "blank_after_colon_and_escaped_tag",
            {kSpacedEventEscapedTag + "\n", "", 0},
            "envelope must carry SessionStart hookEventName; got: " + kSpacedEventEscapedTag},
        CleanStartupRow{"only_first_qualifying_line_counts",
                        {kSpacedEvent + "\n" + kEnvelope + "\n", "", 0},
                        "envelope must carry SessionStart hookEventName; got: " + kSpacedEvent},
        CleanStartupRow{
            "lone_cr_stays_in_line",
            {"x\n" + kEscapedTag + "\r", "", 0},
            "envelope must contain <zem-live-auto-pick> tag; got: " + kEscapedTag + "\r"},
        CleanStartupRow{"invalid_utf8_is_replaced",
                        {"", "bad \xFF byte", 0},
                        "expected stdout to contain a hookSpecificOutput line with "
                        "<zem-live-auto-pick>; got stdout:\n\nstderr:\nbad \xEF\xBF\xBD byte"}),
    [](const auto& row) { return std::string(row.param.label); });

#if defined(_WIN32)
// The code is expected in unsigned decimal: 0xC0000005 must appear as 3221225477.
TEST(CleanStartupCaseCrash, ReportsTheCrashCodeInUnsignedDecimal) {
  ScratchDir dir;
  constexpr unsigned kAccessViolation = 0xC0000005;
  ProgramRun run = run_suite_case(write_canned_hook(dir, {"", "", kAccessViolation}),
                                  "emits_auto_pick_on_clean_startup");
  EXPECT_NE(run.out.find(failure_report("vorn plugin-session-start exited non-zero: "
                                        "status=exit status: 3221225477 stderr=")),
            std::string::npos)
      << run.out;
}
#else
// The hook ends by signal rather than by exiting, so the report must give the signal's number and
// name, with empty stderr.
TEST(CleanStartupCaseSignal, ReportsAHookKilledByASignal) {
  ScratchDir dir;
  // $$ is the script's own shell, so the hook kills itself with SIGKILL before printing anything.
  ProgramRun run = run_suite_case(write_script(dir / "vorn", "kill -KILL $$"),
                                  "emits_auto_pick_on_clean_startup");
  EXPECT_NE(run.out.find(failure_report("vorn plugin-session-start exited non-zero: "
                                        "status=signal: 9 (SIGKILL) stderr=")),
            std::string::npos)
      << run.out;
}
#endif

}  // namespace
}  // namespace autopick
