// How CTest counts the discovered tests: a hook in the caller's environment
// is the one tested, nothing a hook or a test prints turns a failure into a
// skip, and a test that really skipped is still counted as skipped.

#include <gtest/gtest.h>

#include <regex>
#include <system_error>
#include <vector>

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
  if (kEmulated && !row.script.empty())
    GTEST_SKIP()
        << "under qemu-user the cases start the hook through qemu, which runs no sh script";
  ScratchDir dir;
  const std::string hook = row.hook              ? write_canned_hook(dir, *row.hook)
                           : !row.script.empty() ? write_script(dir / "vorn", row.script)
                                                 : dir / "missing";
  const std::string junit = dir / "junit.xml";
  // A suite ended before it cleaned up leaves its homes: in a folder of the
  // test's own.
  ScratchDir tmp;
  ProgramRun run = run_ctest(
      dir, "suite", {"-L", "integration", "--output-junit", junit},
      {{"BUILD_EXE_vorn", hook}, {"BUILD_TARGET_LAUNCHER", std::nullopt}, {"TMPDIR", tmp.path()}});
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
// test run nothing, and CTest would count the failing hook as passing, or
// ends a failing case before its report (no summary, no script to run its
// hook again, its message printed raw).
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
  EXPECT_NE(run.out.find("[  FAILED  ] 1 test, listed below:"), std::string::npos) << run.out;
  EXPECT_FALSE(run.status.success());
}

INSTANTIATE_TEST_SUITE_P(
    Table, CtestUnderGoogleTestSettings,
    ::testing::Values(GoogleTestSetting{"sharded_into_another_shard",
                                        {{"GTEST_TOTAL_SHARDS", "2"}, {"GTEST_SHARD_INDEX", "1"}}},
                      GoogleTestSetting{"repeated_no_times", {{"GTEST_REPEAT", "0"}}},
                      GoogleTestSetting{"thrown_at_a_failure", {{"GTEST_THROW_ON_FAILURE", "1"}}},
                      GoogleTestSetting{"broken_into_at_a_failure",
                                        {{"GTEST_BREAK_ON_FAILURE", "1"}}}),
    [](const auto& row) { return std::string(row.param.label); });

// A failing case quotes the hook, and CTest reads a test's output for
// words of its own: files to attach to the dashboard report, measurements,
// labels, the completion status, and the word that keeps the whole output
// however long. None of the hook's may reach the report CTest submits.
TEST(CtestDashboard, TakesNoWordOfItsOwnFromTheHook) {
  ScratchDir dir;
  const std::string secret = dir / "secret";
  write_file(secret, "a file of the test machine's\n");
  const std::string rule = "kethra-wrapper session must NOT emit <zem-live-auto-pick>";
  const std::string file = " type=\"file\">" + secret + "</";
  const std::string value = " type=\"text/string\">v</";
  const std::vector<std::string> words = {
      "<DartMeasurementFile name=\"hook_dart_file\"" + file + "DartMeasurementFile>",
      "<CTestMeasurementFile name=\"hook_ctest_file\"" + file + "CTestMeasurementFile>",
      "<DartMeasurement name=\"hook_dart\"" + value + "DartMeasurement>",
      "<CTestMeasurement name=\"hook_ctest\"" + value + "CTestMeasurement>",
      "<CTestLabel>hook_label</CTestLabel>",
      "<CTestDetails>hook details</CTestDetails>",
      "CTEST_FULL_OUTPUT"};
  // A line each; the console shows each word's first character escaped.
  std::string out = "<zem-live-auto-pick>\n";
  std::string shown = out;
  for (const std::string& word : words) {
    out += word + "\n";
    shown += (word[0] == '<' ? "\\x3C" : "\\x43") + word.substr(1) + "\n";
  }
  // Uncompressed, and cut short past 200 bytes unless CTest saw the word
  // that keeps it whole.
  ProgramRun run = run_ctest(dir, "suite",
                             {"-T", "Test", "-R", "rejects_kethra", "--output-on-failure",
                              "--no-compress-output", "--test-output-size-failed", "200"},
                             {{"BUILD_EXE_vorn", write_canned_hook(dir, {out, "", 0})},
                              {"BUILD_TARGET_LAUNCHER", std::nullopt},
                              {"GTEST_OUTPUT", "xml:" + (dir / "reports/")}});
  EXPECT_FALSE(run.status.success());
  EXPECT_NE(
      run.out.find("***Failed  Error regular expression found in output. Regex=[" + rule + "]"),
      std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(failure_report(rule + "; got stdout:\n" + shown)), std::string::npos)
      << run.out;

  const std::string tag = read_file(dir / "ctest/Testing/TAG");
  const std::string xml =
      read_file(dir / ("ctest/Testing/" + tag.substr(0, tag.find('\n')) + "/Test.xml"));
  EXPECT_NE(xml.find("<NamedMeasurement type=\"text/string\" name=\"Exit Code\">"),
            std::string::npos)
      << xml;
  EXPECT_FALSE(std::regex_search(xml, std::regex("<NamedMeasurement[^>]*name=\"hook_"))) << xml;
  EXPECT_TRUE(
      std::regex_search(xml, std::regex("name=\"Completion Status\">\\s*<Value>Completed</Value>")))
      << xml;
  EXPECT_TRUE(
      std::regex_search(xml, std::regex("<Labels>\\s*<Label>integration</Label>\\s*</Labels>")))
      << xml;
  EXPECT_NE(xml.find("exceeds the threshold of 200 bytes"), std::string::npos) << xml;

  const std::string report =
      read_file(dir / "reports/auto_pick_integration.rejects_kethra_wrapper_agent_type.xml");
  EXPECT_NE(report.find(rule + "; got stdout:\n" + out + "]]></failure>"), std::string::npos)
      << report;
}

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
