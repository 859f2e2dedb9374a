// The runner's exit status is the case's verdict, and what it reads and
// writes of its own a process the hook left cannot redirect.

#include <gtest/gtest.h>

#include <string>

#include "suite/platform/filesystem.h"
#include "tests/helpers/scratch.h"

namespace autopick {
namespace {

using namespace testing_support;

struct SuiteEnd {
  const char* label;
  std::string suite;  // a shell command standing in for the suite
  std::string said;   // what the runner says after it, if anything ({report}: its report)
  bool passes;
};

void PrintTo(const SuiteEnd& row, std::ostream* os) { *os << row.label; }

class RunnerVerdicts : public ::testing::TestWithParam<SuiteEnd> {};

// The runner's exit status is the case's verdict, whatever its words: a
// suite that ended any way but by passing its one case fails its test.
TEST_P(RunnerVerdicts, PassOnlyASuiteThatRanItsCaseAndPassed) {
  const SuiteEnd& row = GetParam();
  ScratchDir dir;
  const std::string report = "xml:" + (dir / "r.xml");
  ProgramRun run = run_program(
      AUTO_PICK_RUNNER_EXE,
      {"--test", "t", "--case", "c", "--suite", "/bin/sh", "--", "/bin/sh", "-c", row.suite},
      {{"GTEST_OUTPUT", report}});
  EXPECT_EQ(run.status.success(), row.passes) << run.out;
  EXPECT_EQ(run.status.code, row.passes ? 0 : 1) << run.out;
  std::string said = row.said;
  if (const std::size_t at = said.find("{report}"); at != std::string::npos)
    said.replace(at, 8, dir / "r-t.xml");
  EXPECT_EQ(run.out, said);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunnerVerdicts,
    ::testing::Values(
        SuiteEnd{"a_failing_case", "exit 1", "", false},
        SuiteEnd{"ended_by_a_signal", "kill -9 $$", "t: the suite ended with signal: 9 (SIGKILL)\n",
                 false},
        SuiteEnd{"another_exit_status", "exit 3", "t: the suite ended with exit status: 3\n",
                 false},
        SuiteEnd{"no_case_at_all", "exit 0",
                 "t: the suite ran no case to its end: its report {report} is missing, so it "
                 "shows no run of c\n",
                 false},
        SuiteEnd{"a_case_that_ran",
                 "printf '<testcase name=\"c\" status=\"run\" result=\"completed\">' "
                 ">\"${GTEST_OUTPUT#xml:}\"",
                 "", true}),
    [](const auto& row) { return std::string(row.param.label); });

// A GTEST_OUTPUT of a format GoogleTest does not write (it only warns)
// leaves the runner its own report, which still tells a suite that ran no
// case from one that ran it.
TEST(RunnerOwnReport, StandsInForOneGoogleTestDoesNotWrite) {
  ScratchDir dir;
  const auto run_with = [&](const std::string& suite) {
    return run_program(
        AUTO_PICK_RUNNER_EXE,
        {"--test", "t", "--case", "c", "--suite", "/bin/sh", "--", "/bin/sh", "-c", suite},
        {{"GTEST_OUTPUT", "junit:" + (dir / "j.xml")}}, {}, "cd '" + dir.path() + "'");
  };
  ProgramRun none = run_with("exit 0");
  EXPECT_EQ(none.status.code, 1) << none.out;
  EXPECT_NE(none.out.find("t: the suite ran no case to its end"), std::string::npos) << none.out;
  ProgramRun ran = run_with(
      "printf '<testcase name=\"c\" status=\"run\" result=\"completed\">' "
      ">\"${GTEST_OUTPUT#xml:}\"");
  EXPECT_EQ(ran.status.code, 0) << ran.out;
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{});
}

// What a process the hook left can put in the place of the files the
// runner reads and writes: a link to a file of the user's is never written
// through, and a report that is a link is not taken for the case's.
TEST(RunnerFiles, AreNeverReachedThroughALinkPutInTheirPlace) {
  ScratchDir dir;
  write_file(dir / "precious", "the user's own\n");
  write_file(dir / "forged",
             "<testcase name=\"c\" status=\"run\" result=\"completed\">"
             "<property name=\"reproduce\" value=\"echo forged\"/>");
  const std::string report =
      "<testcase name=\"c\" status=\"run\" result=\"completed\">"
      "<property name=\"reproduce\" value=\"echo hi\"/>";
  const auto run_with = [&](const std::string& suite) {
    return run_program(
        AUTO_PICK_RUNNER_EXE,
        {"--test", "t", "--case", "c", "--suite", "/bin/sh", "--", "/bin/sh", "-c", suite},
        {{"GTEST_OUTPUT", std::nullopt}}, {}, "cd '" + dir.path() + "'");
  };
  ProgramRun linked_script = run_with("ln -s precious t.reproduce.sh && printf '%s' '" + report +
                                      "' >\"${GTEST_OUTPUT#xml:}\"; exit 1");
  EXPECT_EQ(linked_script.status.code, 1) << linked_script.out;
  EXPECT_EQ(read_file(dir / "precious"), "the user's own\n");
  EXPECT_EQ(read_file(dir / "t.reproduce.sh"), "echo hi");

  ProgramRun linked_report = run_with("ln -s forged \"${GTEST_OUTPUT#xml:}\"; exit 1");
  EXPECT_EQ(linked_report.status.code, 1) << linked_report.out;
  EXPECT_FALSE(entry_exists(dir / "t.reproduce.sh")) << linked_report.out;

  // A pipe that no one writes to, in the report's place, would hold a
  // reader for good.
  ProgramRun piped_report = run_with("mkfifo \"${GTEST_OUTPUT#xml:}\"; exit 0");
  EXPECT_EQ(piped_report.status.code, 1) << piped_report.out;
  EXPECT_NE(piped_report.out.find("is not a regular file"), std::string::npos) << piped_report.out;
}

// A failing case's report quotes the hook's output, twice, whatever its
// size: the script after it is still saved. 40 MiB of output make a report
// past what a reader that held it whole allowed.
TEST(RunnerReports, OfAFailureWithALongOutputStillGiveTheScript) {
  ScratchDir dir;
  const std::string suite =
      "{ printf '<testcase name=\"c\" status=\"run\" result=\"completed\"><failure message=\"'; "
      "head -c 41943040 /dev/zero | tr '\\0' x; printf '\" type=\"\"><![CDATA['; "
      "head -c 41943040 /dev/zero | tr '\\0' x; printf ']]></failure><properties>"
      "<property name=\"reproduce\" value=\"echo again\"/></properties></testcase>'; "
      "} >\"${GTEST_OUTPUT#xml:}\"; exit 1";
  ProgramRun run = run_program(
      AUTO_PICK_RUNNER_EXE,
      {"--test", "t", "--case", "c", "--suite", "/bin/sh", "--", "/bin/sh", "-c", suite},
      {{"GTEST_OUTPUT", std::nullopt}}, {}, "cd '" + dir.path() + "'");
  EXPECT_EQ(run.status.code, 1) << run.out;
  EXPECT_EQ(run.out, "t: to run its hook again as the case ran it:\nsh '" +
                         (dir / "t.reproduce.sh") + "'\n");
  EXPECT_EQ(read_file(dir / "t.reproduce.sh"), "echo again");
}

}  // namespace
}  // namespace autopick
