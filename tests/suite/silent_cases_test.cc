// Runs the built suite's three silent cases (kethra wrapper, hand-off child,
// clear source) against fake hooks, one row per outcome of each case.

#include <gtest/gtest.h>

#include "tests/helpers/canned_hook.h"
#include "tests/helpers/scratch.h"

namespace autopick {
namespace {

using namespace testing_support;

// A case of the suite that must print nothing auto-pick related. It holds the case's name as the
// suite registers it and the prefixes of its two failure messages; the expected report is a prefix
// followed by the hook's own output, byte for byte.
struct SilentCase {
  const char* label;
  const char* name;
  const char* stdout_message;
  const char* stderr_message;
};

// Each entry is crossed with every outcome, so a new case is tested against the whole outcome
// table.
const SilentCase kSilentCases[] = {
    {"kethra", "rejects_kethra_wrapper_agent_type",
     "kethra-wrapper session must NOT emit <zem-live-auto-pick>; got stdout:\n",
     "kethra-wrapper rejection must be SILENT on stderr; got stderr:\n"},
    {"handoff", "rejects_silently_when_handoff_child",
     "VORN_HANDOFF_CHILD=1 must reject <zem-live-auto-pick> emission; got stdout:\n",
     "VORN_HANDOFF_CHILD=1 rejection must be SILENT on stderr; got stderr:\n"},
    {"clear", "coexists_with_morvane_reorientation_on_clear",
     "source=clear must NOT emit <zem-live-auto-pick> (disjointness with reorientation path); got "
     "stdout:\n",
     "source=clear path must be SILENT on auto-pick stderr; got stderr:\n"},
};

// Which of the case's checks, if any, fails.
enum class Verdict { passes, stdout_fails, stderr_fails };

// What the fake hook prints on stdout and stderr and the status it exits with, and the verdict
// that output must earn.
struct Outcome {
  const char* label;
  CannedOutput hook;
  Verdict verdict;
};

// The passing rows show that only the exact tag on stdout or lowercase "auto-pick" on stderr fails
// a case, and that a non-zero exit alone does not. In the last row both are present and only the
// stdout failure is expected, since stdout is checked first.
const Outcome kOutcomes[] = {
    {"silent", {"", "", 0}, Verdict::passes},
    {"envelope_without_tag",
     {R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":""}})"
      "\n",
      "", 0},
     Verdict::passes},
    {"non_zero_exit_with_clean_output", {"", "", 5}, Verdict::passes},
    {"reorientation_block",
     {"<morvane-reorientation vorn_id=\"x\">\n</morvane-reorientation>\n", "", 0},
     Verdict::passes},
    {"tag_without_opening_bracket", {"zem-live-auto-pick>\n", "", 0}, Verdict::passes},
    {"other_capitalisation_on_stderr", {"", "Auto-Pick is off\n", 0}, Verdict::passes},
    {"tag_on_stdout", {"before <zem-live-auto-pick> after\n", "", 0}, Verdict::stdout_fails},
    {"reorientation_and_tag",
     {"<morvane-reorientation>\n<zem-live-auto-pick>\n", "", 0},
     Verdict::stdout_fails},
    {"auto_pick_on_stderr", {"", "skipping auto-pick\n", 0}, Verdict::stderr_fails},
    {"tag_name_on_stderr", {"", "note: zem-live-auto-pick", 1}, Verdict::stderr_fails},
    {"both_fail_stdout_reported", {"<zem-live-auto-pick>", "auto-pick", 0}, Verdict::stdout_fails},
};

struct Row {
  SilentCase silent_case;
  Outcome outcome;
};

// Cases form the outer loop, giving 3 × 11 = 33 rows in case order.
std::vector<Row> all_rows() {
  std::vector<Row> rows;
  for (const SilentCase& c : kSilentCases)
    for (const Outcome& o : kOutcomes) rows.push_back({c, o});
  return rows;
}

// GoogleTest prints this label for a row, e.g. "handoff_silent", in place of the struct's bytes.
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.silent_case.label << "_" << row.outcome.label;
}

class SilentCaseOutcome : public ::testing::TestWithParam<Row> {};

TEST_P(SilentCaseOutcome, ReportsExactlyTheFirstFailingCheck) {
  const auto& [silent_case, outcome] = GetParam();
  ScratchDir dir;
  // Only the named case runs, against a hook that replays the row's canned output.
  ProgramRun run = run_suite_case(write_canned_hook(dir, outcome.hook), silent_case.name);
  switch (outcome.verdict) {
    case Verdict::passes:
      EXPECT_TRUE(run.status.success()) << run.out;
      EXPECT_NE(run.out.find("[  PASSED  ] 1 test."), std::string::npos) << run.out;
      break;
    case Verdict::stdout_fails:
      EXPECT_EQ(run.status.code, 1);
      // The expected text is the message prefix plus the hook's whole stdout, e.g. the prefix then
      // "before <zem-live-auto-pick> after\n".
      EXPECT_NE(run.out.find(failure_report(silent_case.stdout_message + outcome.hook.out)),
                std::string::npos)
          << run.out;
      break;
    case Verdict::stderr_fails:
      EXPECT_EQ(run.status.code, 1);
      EXPECT_NE(run.out.find(failure_report(silent_case.stderr_message + outcome.hook.err)),
                std::string::npos)
          << run.out;
      break;
  }
}

// Test names repeat PrintTo's label; each label pair must stay unique and made of name characters.
INSTANTIATE_TEST_SUITE_P(Table, SilentCaseOutcome, ::testing::ValuesIn(all_rows()),
                         [](const auto& row) {
                           return std::string(row.param.silent_case.label) + "_" +
                                  row.param.outcome.label;
                         });

TEST(WholeSuite, OneFailingCaseLeavesTheOthersRunningAndTheExitNonZero) {
  ScratchDir dir;
  // Silence passes every case but the clean startup, which needs the envelope.
  ProgramRun run = run_suite_case(write_canned_hook(dir, {"", "", 0}), "");
  EXPECT_EQ(run.status.code, 1);
  // Three passes alongside the failed case show that one failure did not stop the others.
  EXPECT_NE(run.out.find("[  PASSED  ] 3 tests."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("[  FAILED  ] auto_pick_integration.emits_auto_pick_on_clean_startup"),
            std::string::npos)
      << run.out;
}

}  // namespace
}  // namespace autopick
