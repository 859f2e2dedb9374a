// The real case functions, run in this process: cases started on several
// threads at once never overlap and end as they would one after another,
// and a failing case leaves the lock usable.

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <map>
#include <mutex>
#include <thread>

#include "suite/auto_pick_integration.h"
#include "suite/support/case_failure.h"
#include "suite/support/env_lock.h"
#include "suite/text/output_lines.h"
#include "tests/helpers/canned_hook.h"
#include "tests/helpers/scoped_env.h"
#include "tests/helpers/scratch.h"

namespace autopick {
namespace {

using namespace testing_support;

// "pass", or the message the case failed with.
std::string outcome_of(const CaseDescriptor& descriptor) {
  try {
    descriptor.entry();
    return "pass";
  } catch (const CaseFailure& failure) {
    return failure.what();
  }
}

class CaseConcurrency : public ::testing::Test {
 protected:
  ScratchDir dir_;
  // Logs when each run starts and ends (helpers/slow_hook.cc).
  ScopedEnv hook_{"BUILD_EXE_vorn", AUTO_PICK_SLOW_HOOK_EXE};
  ScopedEnv log_{"RUN_LOG", dir_ / "runs.log"};
  ScopedEnv launcher_{"BUILD_TARGET_LAUNCHER", std::nullopt};
};

TEST_F(CaseConcurrency, CasesStartedTogetherRunOneAtATimeWithTheSameResults) {
  std::map<std::string, std::string> sequential;
  for (const CaseDescriptor& c : suite_cases()) sequential[c.name] = outcome_of(c);
  EXPECT_EQ(
      sequential["coexists_with_morvane_reorientation_on_clear"].find("source=clear must NOT"), 0u);
  EXPECT_EQ(sequential["emits_auto_pick_on_clean_startup"], "pass");

  // Every case twice, all threads released at once.
  constexpr int kRounds = 2;
  std::vector<const CaseDescriptor*> runs;
  for (int round = 0; round < kRounds; ++round)
    for (const CaseDescriptor& c : suite_cases()) runs.push_back(&c);
  std::mutex results_mutex;
  std::multimap<std::string, std::string> concurrent;
  std::latch start(static_cast<std::ptrdiff_t>(runs.size()));
  {
    std::vector<std::jthread> threads;
    for (const CaseDescriptor* c : runs) {
      threads.emplace_back([&, c] {
        start.arrive_and_wait();
        std::string outcome = outcome_of(*c);
        std::lock_guard guard(results_mutex);
        concurrent.emplace(c->name, std::move(outcome));
      });
    }
  }
  for (const auto& [name, outcome] : concurrent) EXPECT_EQ(outcome, sequential[name]) << name;
  EXPECT_EQ(concurrent.size(), runs.size());

  // Every run ends before the next one starts.
  const std::string log = read_file(dir_ / "runs.log");
  std::vector<std::pair<unsigned long long, std::string>> events;
  for (std::string_view line : split_lines(log)) {
    std::size_t blank = line.find(' ');
    events.emplace_back(std::stoull(std::string(line.substr(blank + 1))),
                        std::string(line.substr(0, blank)));
  }
  std::stable_sort(events.begin(), events.end());
  ASSERT_EQ(events.size(), 2 * (suite_cases().size() + runs.size()));
  for (std::size_t i = 0; i < events.size(); ++i)
    EXPECT_EQ(events[i].second, i % 2 == 0 ? "start" : "end") << "event " << i << " in\n" << log;
}

TEST_F(CaseConcurrency, AFailedCaseLeavesTheLockToTheNextCase) {
  const CaseDescriptor& startup = suite_cases()[1];
  ASSERT_STREQ(startup.name, "emits_auto_pick_on_clean_startup");
  {
    ScopedEnv failing("BUILD_EXE_vorn", write_canned_hook(dir_, {"", "", 3}));
    EXPECT_NE(outcome_of(startup), "pass");
  }
  ASSERT_TRUE(env_lock.try_lock());
  env_lock.unlock();
  EXPECT_EQ(outcome_of(startup), "pass");
}

}  // namespace
}  // namespace autopick
