/*
 * Checks that ZemHomeGuard points ZEM_HOME at its home for as long as it lives, and that on
 * destruction, whether normal or while fail() throws CaseFailure, it restores the earlier value
 * exactly, leaving an unset variable unset. ScopedEnv sets the value each test starts from.
 */
#include "zem_home_guard.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "case_failure.h"
#include "environment.h"
#include "helpers/scoped_env.h"

namespace autopick {
namespace {

using testing_support::ScopedEnv;

// Runs a case body that overrides ZEM_HOME, then fails.
void failing_case() {
  ZemHomeGuard guard("/case/home");
  fail("the case failed");
}

TEST(ZemHomeGuard, PointsZemHomeAtTheHomeWhileItLives) {
  ScopedEnv before("ZEM_HOME", "/before");
  ZemHomeGuard guard("/case/home");
  EXPECT_EQ(get_env("ZEM_HOME"), "/case/home");
}

TEST(ZemHomeGuard, LeavesAnUnsetVariableUnsetNotEmpty) {
  ScopedEnv before("ZEM_HOME", std::nullopt);
  { ZemHomeGuard guard("/case/home"); }
  EXPECT_EQ(std::getenv("ZEM_HOME"), nullptr);
  // failing_case's guard is destroyed while CaseFailure unwinds the stack, which is the path the
  // restore must also cover.
  EXPECT_THROW(failing_case(), CaseFailure);
  EXPECT_EQ(std::getenv("ZEM_HOME"), nullptr);
}

TEST(ZemHomeGuard, PutsBackTheSameTextAfterAPassAndAFailure) {
  // The empty string must come back empty, not unset, and the last value checks that non-ASCII
  // bytes come back unchanged.
  for (std::string value : {"/users/me/.zem", "", "with space and \xC3\xA9"}) {
    ScopedEnv before("ZEM_HOME", value);
    { ZemHomeGuard guard("/case/home"); }
    EXPECT_EQ(get_env("ZEM_HOME"), value);
    EXPECT_THROW(failing_case(), CaseFailure);
    EXPECT_EQ(get_env("ZEM_HOME"), value);
  }
}

TEST(ZemHomeGuard, TreatsAValueThatIsNotUtf8AsAbsent) {
  ScopedEnv before("ZEM_HOME", "/bad\xFF");
  { ZemHomeGuard guard("/case/home"); }
  // A starting value that is not UTF-8 is not put back; the variable ends up unset.
  EXPECT_EQ(std::getenv("ZEM_HOME"), nullptr);
}

}  // namespace
}  // namespace autopick
