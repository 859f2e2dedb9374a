#pragma once

// What the per-case runner says when it fails a case's test itself, each as
// its message starts. Under CTest each is also the reason the test gives
// (its FAIL_REGULAR_EXPRESSION): cmake/case_rules.cmake reads them from
// here, one a line, as it reads the cases' own rules.
namespace autopick {

// clang-format off
inline constexpr char kRuleBuildUnfinished[] = "vorn's last build did not finish";  // runner
inline constexpr char kRuleOlderThanSources[] = "vorn is older than its sources";  // runner
inline constexpr char kRuleSuiteMissing[] = "the suite's program is not built";  // runner
inline constexpr char kRuleOutOfTime[] = "the case ran out of time";  // runner
inline constexpr char kRuleSuiteEnded[] = "the suite ended with";  // runner
inline constexpr char kRuleNoCaseRan[] = "the suite ran no case";  // runner
inline constexpr char kRuleRunnerFailed[] = "the case's runner failed";  // runner
// clang-format on

}  // namespace autopick
