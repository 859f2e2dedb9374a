#include "suite/support/zem_home_guard.h"

#include <gtest/gtest.h>

#include "suite/platform/environment.h"
#include "suite/support/case_failure.h"
#include "tests/helpers/scoped_env.h"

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

// ZEM_HOME before a case, and what it must be after the case, whether the
// case passed or failed.
// A value that is not Unicode: bytes that are not UTF-8 on POSIX; on
// Windows, whose values are UTF-16, an unpaired surrogate.
#if defined(_WIN32)
constexpr char kNotUnicode[] = "/bad\xed\xa0\x80";
#else
constexpr char kNotUnicode[] = "/bad\xFF";
#endif

struct GuardRow {
  const char* label;
  std::optional<std::string> before;
  std::optional<std::string> after;
};

void PrintTo(const GuardRow& row, std::ostream* os) { *os << row.label; }

class ZemHomeGuardRestores : public ::testing::TestWithParam<GuardRow> {};

TEST_P(ZemHomeGuardRestores, WhatWasThereAfterAPassAndAFailure) {
  const GuardRow& row = GetParam();
  ScopedEnv before("ZEM_HOME", row.before);
  { ZemHomeGuard guard("/case/home"); }
  EXPECT_EQ(get_env("ZEM_HOME"), row.after) << "after a pass";
  ScopedEnv again("ZEM_HOME", row.before);
  EXPECT_THROW(failing_case(), CaseFailure);
  EXPECT_EQ(get_env("ZEM_HOME"), row.after) << "after a failure";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ZemHomeGuardRestores,
    ::testing::Values(GuardRow{"unset_stays_unset_not_empty", std::nullopt, std::nullopt},
                      GuardRow{"text", "/users/me/.zem", "/users/me/.zem"},
                      GuardRow{"empty_text", "", ""},
                      GuardRow{"text_beyond_ascii", "with space and \xC3\xA9",
                               "with space and \xC3\xA9"},
                      GuardRow{"not_utf8_is_absent", kNotUnicode, std::nullopt}),
    [](const auto& row) { return std::string(row.param.label); });

}  // namespace
}  // namespace autopick
