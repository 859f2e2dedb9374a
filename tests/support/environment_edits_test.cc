#include "suite/support/environment_edits.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "suite/support/hook_command.h"

namespace autopick {
namespace {

std::vector<std::string> sorted(std::vector<std::string> entries) {
  std::sort(entries.begin(), entries.end());
  return entries;
}

TEST(ApplyEnvEdits, AppliesEditsInOrderAndTheLastOneWins) {
  const std::vector<std::string> inherited{"KEEP=1", "A=old", "B=old", "C=old"};
  HookCommand command;
  command.set_env("A", "first");
  command.set_env("A", "second");  // the later set wins
  command.remove_env("B");
  command.set_env("B", "again");  // a set after a remove leaves it set
  command.set_env("C", "set");
  command.remove_env("C");  // a remove after a set leaves it absent
  command.remove_env("MISSING");
  EXPECT_EQ(sorted(apply_env_edits(inherited, command.env_edits)),
            (std::vector<std::string>{"A=second", "B=again", "KEEP=1"}));
}

TEST(ApplyEnvEdits, ReplacesEveryInheritedCopyOfAName) {
  EXPECT_EQ(apply_env_edits({"X=1", "Y=2", "X=3"}, {{"X", "new"}}),
            (std::vector<std::string>{"Y=2", "X=new"}));
}

TEST(ApplyEnvEdits, ComparesWholeNamesAsThePlatformDoes) {
#if defined(_WIN32)
  const std::vector<std::string> left{"ZEM=1"};  // names are compared without regard to case
#else
  const std::vector<std::string> left{"ZEM=1", "zem_home=3"};  // byte for byte
#endif
  EXPECT_EQ(sorted(apply_env_edits({"ZEM=1", "ZEM_HOME=2", "zem_home=3"}, {{"ZEM_HOME", {}}})),
            left);
}

TEST(FindEnv, ReadsTheValueOfAnExactName) {
  const std::vector<std::string> entries{"AB=1", "A=2", "EMPTY=", "A=3"};
  EXPECT_EQ(find_env(entries, "A"), "2");
  EXPECT_EQ(find_env(entries, "EMPTY"), "");
  EXPECT_EQ(find_env(entries, "B"), std::nullopt);
}

}  // namespace
}  // namespace autopick
