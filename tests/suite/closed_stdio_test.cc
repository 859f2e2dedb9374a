// The suite keeps working when its host starts it with standard streams
// closed: a pipe that lands on 0, 1 or 2 must not be mistaken for one. Every
// case runs against the stand-in, behind a wrapper that first reports the
// descriptors the hook was given.

#include <gtest/gtest.h>

#include "tests/helpers/scratch.h"

namespace autopick {
namespace {

using namespace testing_support;

class ClosedStdio : public ::testing::TestWithParam<const char*> {};

TEST_P(ClosedStdio, SuiteStillRunsEveryCaseWithExactlyThreeDescriptorsInTheHook) {
  ScratchDir dir;
  // `test -e` opens nothing; the shell's own descriptor on this script is
  // left out, so the list holds only what the hook inherited.
  const std::string hook =
      write_script(dir / "vorn",
                   "self=$(readlink -f \"$0\"); open=; n=0\n"
                   "while [ $n -lt 64 ]; do\n"
                   "  [ -e /proc/$$/fd/$n ] && [ \"$(readlink /proc/$$/fd/$n)\" != \"$self\" ] &&\n"
                   "    open=\"$open $n\"\n"
                   "  n=$((n+1))\n"
                   "done\n"
                   "echo \"$open\" >> \"$REPORT_DIR/fds\"\n"
                   "exec '" AUTO_PICK_VORN_EXE "' \"$@\"");
  const std::string closing = GetParam();
  ProgramRun run =
      run_program("/bin/sh",
                  {"-c", "exec \"$0\" --gtest_output=xml:\"$REPORT_DIR/report.xml\" " + closing,
                   AUTO_PICK_SUITE_EXE},
                  {{"BUILD_EXE_vorn", hook}, {"REPORT_DIR", dir.path()}});
  EXPECT_TRUE(run.status.success()) << describe(run.status);
  EXPECT_EQ(read_file(dir / "fds"), " 0 1 2\n 0 1 2\n 0 1 2\n 0 1 2\n");
  const std::string report = read_file(dir / "report.xml");
  EXPECT_NE(report.find("tests=\"4\" failures=\"0\" disabled=\"0\" skipped=\"0\" errors=\"0\""),
            std::string::npos)
      << report;
}

INSTANTIATE_TEST_SUITE_P(Streams, ClosedStdio,
                         ::testing::Values("0<&-", "1>&-", "2>&-", "0<&- 1>&- 2>&-"));

}  // namespace
}  // namespace autopick
