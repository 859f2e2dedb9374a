// Repeated cases, passing and failing, leave nothing behind: no
// temporary directory, no descriptor, no unreaped child, and ZEM_HOME as it
// was.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>

#include "suite/auto_pick_integration.h"
#include "suite/platform/environment.h"
#include "suite/support/case_failure.h"
#include "tests/helpers/canned_hook.h"
#include "tests/helpers/scoped_env.h"
#include "tests/helpers/scratch.h"

namespace autopick {
namespace {

using namespace testing_support;

// Every leak this looks for is counted exactly (descriptors, directories,
// children), so a few rounds of each kind of case show it.
constexpr int kRepeats = 6;

std::size_t open_descriptors() { return list_dir("/proc/self/fd").size(); }

bool has_unreaped_child() {
  int status;
  return !(::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD);
}

class CaseStress : public ::testing::TestWithParam<std::optional<std::string>> {};

TEST_P(CaseStress, RepeatedCasesLeaveNothingBehind) {
  ScratchDir tmp;
  ScratchDir fail_dir;
  const std::string passing = AUTO_PICK_VORN_EXE;
  const std::string failing = write_canned_hook(fail_dir, {"<zem-live-auto-pick>", "auto-pick", 9});
  ScopedEnv zem_home("ZEM_HOME", GetParam());
  ScopedEnv launcher("BUILD_TARGET_LAUNCHER", std::nullopt);
  ScopedEnv tmpdir("TMPDIR", tmp.path());
  const std::size_t descriptors = open_descriptors();

  int failures = 0;
  for (int i = 0; i < kRepeats; ++i) {
    ScopedEnv hook("BUILD_EXE_vorn", i % 2 == 0 ? passing : failing);
    for (const CaseDescriptor& c : suite_cases()) {
      try {
        c.entry();
      } catch (const CaseFailure&) {
        ++failures;
      }
    }
  }
  // The stand-in passes every case; the failing hook fails every one.
  EXPECT_EQ(failures, kRepeats / 2 * 4);
  EXPECT_TRUE(list_dir(tmp.path()).empty());
  EXPECT_EQ(open_descriptors(), descriptors);
  EXPECT_FALSE(has_unreaped_child());
  EXPECT_EQ(get_env("ZEM_HOME"), GetParam());
}

INSTANTIATE_TEST_SUITE_P(ZemHome, CaseStress,
                         ::testing::Values(std::nullopt, std::optional<std::string>("/my/zem")),
                         [](const auto& row) { return row.param ? "set" : "unset"; });

TEST(SuiteStress, RepeatedRunsInOneProcessLeaveNoTemporaryDirectory) {
  ScratchDir dir;
  const std::string repeat = "--gtest_repeat=" + std::to_string(kRepeats);
  // run_suite_case also checks that its private TMPDIR is empty afterwards.
  ProgramRun passing = run_suite_case(AUTO_PICK_VORN_EXE, "", {}, {repeat});
  EXPECT_TRUE(passing.status.success()) << passing.out.substr(0, 4096);
  ProgramRun failing = run_suite_case(write_canned_hook(dir, {"", "", 1}), "", {}, {repeat});
  EXPECT_EQ(failing.status.code, 1);
  EXPECT_NE(failing.out.find("Repeating all tests (iteration " + std::to_string(kRepeats)),
            std::string::npos);
}

}  // namespace
}  // namespace autopick
