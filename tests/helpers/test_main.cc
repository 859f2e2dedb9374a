// The entry of the project's own tests. CTest cannot tell a skipped test
// from its output, which a failing test's message may forge (it often holds
// the output of a hook or of the suite), so a run in which every selected
// test was skipped says so by its exit code, the SKIP_RETURN_CODE that
// tests/CMakeLists.txt gives CTest.

#include <gtest/gtest.h>

namespace {
constexpr int kAllSkippedExitCode = 77;
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  const testing::UnitTest& run = *testing::UnitTest::GetInstance();
  if (status == 0 && run.test_to_run_count() > 0 &&
      run.skipped_test_count() == run.test_to_run_count())
    return kAllSkippedExitCode;
  return status;
}
