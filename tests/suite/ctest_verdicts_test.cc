// How CTest counts the discovered tests: a hook in the caller's environment
// is the one tested, nothing a hook or a test prints turns a failure into a
// skip, and a test that really skipped is still counted as skipped.

#include <gtest/gtest.h>

#include <system_error>

#include "suite/platform/process.h"
#include "tests/helpers/canned_hook.h"
#include "tests/helpers/scratch.h"

namespace autopick {
namespace {

using namespace testing_support;

bool knows_its_own_path() {
  try {
    self_executable_path();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

// GoogleTest's own skip marker, which discovery used to take as a verdict.
constexpr char kSkipMarker[] = "[  SKIPPED ] nothing to see\n";

struct SuiteRow {
  const char* label;
  std::optional<CannedOutput> hook;  // none: nothing announced, the build's own vorn
  std::string summary;
};

void PrintTo(const SuiteRow& row, std::ostream* os) { *os << row.label; }

class CtestSuiteVerdicts : public ::testing::TestWithParam<SuiteRow> {};

TEST_P(CtestSuiteVerdicts, CountTheCasesOfTheAnnouncedHook) {
  const SuiteRow& row = GetParam();
  if (!row.hook && !knows_its_own_path())
    GTEST_SKIP() << "this platform cannot tell the suite where it is, so vorn must be announced";
  ScratchDir dir;
  const std::optional<std::string> hook =
      row.hook ? std::optional(write_canned_hook(dir, *row.hook)) : std::nullopt;
  ProgramRun run = run_ctest(dir, "suite", {"-L", "integration"},
                             {{"BUILD_EXE_vorn", hook}, {"BUILD_TARGET_LAUNCHER", std::nullopt}});
  EXPECT_NE(run.out.find(row.summary), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Skipped"), std::string::npos) << run.out;
  EXPECT_EQ(run.status.success(), row.summary.starts_with("100%")) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CtestSuiteVerdicts,
    ::testing::Values(SuiteRow{"the_builds_own_vorn_by_default", std::nullopt,
                               "100% tests passed, 0 tests failed out of 4"},
                      // Silence fails only the clean startup: the stand-in would pass it.
                      SuiteRow{"the_callers_hook_is_the_one_tested", CannedOutput{"", "", 0},
                               "75% tests passed, 1 tests failed out of 4"},
                      // Rules and the no-case guard in the output of a case that
                      // passes are never seen: a passing case quotes nothing.
                      SuiteRow{"rules_printed_by_a_passing_hook",
                               CannedOutput{"vorn binary must be built\n[==========] 0 tests "
                                            "from 0 test suites ran.\n",
                                            "failed to run vorn plugin-session-start\n", 0},
                               "75% tests passed, 1 tests failed out of 4"},
                      SuiteRow{"a_skip_marker_cannot_hide_a_failure",
                               CannedOutput{std::string("<zem-live-auto-pick>\n") + kSkipMarker,
                                            std::string("auto-pick\n") + kSkipMarker, 0},
                               "0% tests passed, 4 tests failed out of 4"}),
    [](const auto& row) { return std::string(row.param.label); });

struct ReasonRow {
  const char* label;
  std::optional<CannedOutput> hook;  // none: a hook that is not there, or `script`
  std::vector<std::string> reasons;  // of the four cases, in the order of their names
  std::string script = {};           // a hook of sh, when given
};

void PrintTo(const ReasonRow& row, std::ostream* os) { *os << row.label; }

class CtestReasons : public ::testing::TestWithParam<ReasonRow> {};

// What a dashboard shows of a failing case, from CTest's console and from
// its JUnit report, is the rule the case broke.
TEST_P(CtestReasons, NameTheRuleEachFailingCaseBroke) {
  const ReasonRow& row = GetParam();
  ScratchDir dir;
  const std::string hook = row.hook              ? write_canned_hook(dir, *row.hook)
                           : !row.script.empty() ? write_script(dir / "vorn", row.script)
                                                 : dir / "missing";
  const std::string junit = dir / "junit.xml";
  ProgramRun run = run_ctest(dir, "suite", {"-L", "integration", "--output-junit", junit},
                             {{"BUILD_EXE_vorn", hook}, {"BUILD_TARGET_LAUNCHER", std::nullopt}});
  EXPECT_FALSE(run.status.success());
  const std::string report = read_file(junit);
  for (const std::string& rule : row.reasons) {
    const std::string reason = "Error regular expression found in output. Regex=[" + rule + "]";
    EXPECT_NE(run.out.find("***Failed  " + reason), std::string::npos) << run.out;
    std::string escaped = reason;
    for (std::size_t at; (at = escaped.find_first_of("<>")) != std::string::npos;)
      escaped.replace(at, 1, escaped[at] == '<' ? "&lt;" : "&gt;");
    EXPECT_NE(report.find("<failure message=\"" + escaped + "\""), std::string::npos) << report;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CtestReasons,
    ::testing::Values(
        ReasonRow{"the_tag_on_both_streams",
                  CannedOutput{"<zem-live-auto-pick>\n", "auto-pick\n", 0},
                  {"source=clear must NOT emit <zem-live-auto-pick>",
                   "expected stdout to contain a hookSpecificOutput line with <zem-live-auto-pick>",
                   "kethra-wrapper session must NOT emit <zem-live-auto-pick>",
                   "VORN_HANDOFF_CHILD=1 must reject <zem-live-auto-pick> emission"}},
        ReasonRow{"chatter_on_stderr_alone",
                  CannedOutput{"", "auto-pick\n", 0},
                  {"source=clear path must be SILENT on auto-pick stderr",
                   "kethra-wrapper rejection must be SILENT on stderr",
                   "VORN_HANDOFF_CHILD=1 rejection must be SILENT on stderr"}},
        ReasonRow{"a_hook_that_is_not_there",
                  std::nullopt,
                  {"vorn binary must be built", "vorn binary must be built",
                   "vorn binary must be built", "vorn binary must be built"}},
        // Only the clean startup looks at the status: each case's own
        // rules must reach its test.
        ReasonRow{"a_clean_startup_that_fails",
                  CannedOutput{"", "", 3},
                  {"vorn plugin-session-start exited non-zero"}},
        // Nothing is reported of a suite ended before it could say why.
        ReasonRow{"a_hook_that_ends_the_suite",
                  std::nullopt,
                  {"the suite ended with", "the suite ended with", "the suite ended with",
                   "the suite ended with"},
                  "kill -9 $PPID"}),
    [](const auto& row) { return std::string(row.param.label); });

struct GoogleTestSetting {
  const char* label;
  std::vector<EnvEdit> edits;
};

void PrintTo(const GoogleTestSetting& row, std::ostream* os) { *os << row.label; }

class CtestUnderGoogleTestSettings : public ::testing::TestWithParam<GoogleTestSetting> {};

// Each setting, left to reach the suite, makes the one case of a CTest
// test run nothing, and CTest would count the failing hook as passing.
TEST_P(CtestUnderGoogleTestSettings, StillRunEachCaseOnce) {
  ScratchDir dir;
  const std::string hook = write_canned_hook(dir, CannedOutput{"", "", 3});
  std::vector<EnvEdit> edits{{"BUILD_EXE_vorn", hook}, {"BUILD_TARGET_LAUNCHER", std::nullopt}};
  edits.insert(edits.end(), GetParam().edits.begin(), GetParam().edits.end());
  ProgramRun run = run_ctest(dir, "suite", {"-L", "integration", "--output-on-failure"}, edits);
  EXPECT_NE(run.out.find("75% tests passed, 1 tests failed out of 4"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("vorn plugin-session-start exited non-zero: status=exit status: 3"),
            std::string::npos)
      << run.out;
  EXPECT_FALSE(run.status.success());
}

INSTANTIATE_TEST_SUITE_P(
    Table, CtestUnderGoogleTestSettings,
    ::testing::Values(GoogleTestSetting{"sharded_into_another_shard",
                                        {{"GTEST_TOTAL_SHARDS", "2"}, {"GTEST_SHARD_INDEX", "1"}}},
                      GoogleTestSetting{"repeated_no_times", {{"GTEST_REPEAT", "0"}}}),
    [](const auto& row) { return std::string(row.param.label); });

TEST(CtestUnitVerdicts, AFailureWhoseMessageHoldsTheSkipMarkerStillFails) {
  ScratchDir dir;
  // The test cannot make its scratch directory, and its failure message
  // names the path, marker and all.
  ProgramRun run = run_ctest(dir, "tests", {"-R", "^TempHome.IsRemovedWhenTheCaseFails$"},
                             {{"TMPDIR", std::string("/nonexistent/") + kSkipMarker}});
  EXPECT_NE(run.out.find("0% tests passed, 1 tests failed out of 1"), std::string::npos) << run.out;
  EXPECT_FALSE(run.status.success());
}

// GoogleTest run no times would pass on nothing: the project's own tests
// take that setting, with the others that select tests, out of their
// environment.
TEST(CtestUnitVerdicts, AFailureStillFailsUnderARepeatOfNoTimes) {
  ScratchDir dir;
  ProgramRun run = run_ctest(dir, "tests", {"-R", "^TempHome.IsRemovedWhenTheCaseFails$"},
                             {{"TMPDIR", "/nonexistent"}, {"GTEST_REPEAT", "0"}});
  EXPECT_NE(run.out.find("0% tests passed, 1 tests failed out of 1"), std::string::npos) << run.out;
  EXPECT_FALSE(run.status.success());
}

TEST(CtestUnitVerdicts, ATestThatSkipsIsCountedAsSkipped) {
  ScratchDir dir;
  // With core dumps forbidden for good, the core-dump test has nothing to
  // check and skips.
  ProgramRun run = run_ctest(dir, "tests", {"-R", "^RunHook.ReportsACoreDumpWhereOneWasWritten$"},
                             {}, "ulimit -H -c 0");
  EXPECT_NE(run.out.find("(Skipped)"), std::string::npos) << run.out;
  EXPECT_TRUE(run.status.success()) << run.out;
}

TEST(CtestSelection, TheReadmesOneCaseCommandSelectsExactlyOneTest) {
  ScratchDir dir;
  ProgramRun run = run_ctest(dir, "", {"-N", "-L", "integration", "-R", "emits_auto_pick"});
  EXPECT_NE(run.out.find("Total Tests: 1\n"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace autopick
