// The suite keeps working when its host starts it with standard streams
// closed: a pipe that lands on 0, 1 or 2 must not be mistaken for one.

#include <gtest/gtest.h>

#include "helpers/scratch.h"

namespace autopick {
namespace {

using namespace testing_support;

const std::string kEnvelope =
    R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"<zem-live-auto-pick>"}})";

class ClosedStdio : public ::testing::TestWithParam<const char*> {};

TEST_P(ClosedStdio, SuiteStillRunsTheHookWithExactlyThreeDescriptors) {
  ScratchDir dir;
  const std::string hook = write_script(
      // `test -e` opens nothing; the shell's own descriptor on this script is
      // left out, so the list holds only what the hook inherited.
      dir / "vorn",
      "self=$(readlink -f \"$0\"); open=; n=0\n"
      "while [ $n -lt 64 ]; do\n"
      "  [ -e /proc/$$/fd/$n ] && [ \"$(readlink /proc/$$/fd/$n)\" != \"$self\" ] &&\n"
      "    open=\"$open $n\"\n"
      "  n=$((n+1))\n"
      "done\n"
      "payload=$(cat)\n"
      "printf '%s' \"$open\" > \"$REPORT_DIR/fds\"\n"
      "printf '%s' \"$payload\" > \"$REPORT_DIR/payload\"\n"
      "echo '" +
          kEnvelope + "'");
  const std::string closing = GetParam();
  ProgramRun run = run_program(
      "/bin/sh",
      {"-c",
       "exec \"$0\" --gtest_filter=*clean_startup --gtest_output=xml:\"$REPORT_DIR/report.xml\" " +
           closing,
       AUTO_PICK_SUITE_EXE},
      {{"BUILD_EXE_vorn", hook}, {"REPORT_DIR", dir.path()}});
  EXPECT_TRUE(run.status.success()) << describe(run.status);
  EXPECT_EQ(read_file(dir / "fds"), " 0 1 2");
  EXPECT_EQ(read_file(dir / "payload"),
            R"({"source":"startup","session_id":"00000000-0000-4000-8000-000000000000"})");
  const std::string report = read_file(dir / "report.xml");
  EXPECT_NE(report.find("tests=\"1\" failures=\"0\""), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(Streams, ClosedStdio,
                         ::testing::Values("0<&-", "1>&-", "2>&-", "0<&- 1>&- 2>&-"));

}  // namespace
}  // namespace autopick
