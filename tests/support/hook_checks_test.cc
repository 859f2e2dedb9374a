/*
 * Runs require_absent over a table of texts and needles. A case expects a CaseFailure only when
 * the needle occurs, with exact case, somewhere in the text. When it throws, the message must be
 * the rule, then the suffix, then the whole text unshortened. The failure's recorded location must
 * be the calling line, not a line inside require_absent.
 */
#include "suite/support/hook_checks.h"

#include <gtest/gtest.h>

#include <optional>

#include "suite/support/case_failure.h"

namespace autopick {
namespace {

struct AbsentRow {
  const char* label;
  std::string text;
  std::string needle;
  bool fails;
};

// Makes gtest show a row by its label in failure output instead of printing the struct's raw
// bytes.
void PrintTo(const AbsentRow& row, std::ostream* os) { *os << row.label; }

class RequireAbsent : public ::testing::TestWithParam<AbsentRow> {};

TEST_P(RequireAbsent, FailsWithTheRuleAndTheWholeTextWhenTheNeedleIsThere) {
  const AbsentRow& row = GetParam();
  std::optional<CaseFailure> failure;
  // __LINE__ + 2 is the require_absent call two lines down, so inserting a line between them makes
  // the where() check fail.
  const unsigned line = __LINE__ + 2;
  try {
    require_absent(row.text, row.needle, "rule", "; got stdout:\n");
  } catch (const CaseFailure& raised) {
    failure = raised;
  }
  ASSERT_EQ(failure.has_value(), row.fails);
  if (!failure) return;
  EXPECT_EQ(failure->message(), "rule; got stdout:\n" + row.text);
  EXPECT_EQ(failure->where().line(), line);
}

// The last row builds its text with an explicit length of 11, so the needle sits after an embedded
// NUL; the check must still find it there.
INSTANTIATE_TEST_SUITE_P(
    Table, RequireAbsent,
    ::testing::Values(
        AbsentRow{"empty_text", "", "<zem-live-auto-pick>", false},
        AbsentRow{"tag_without_its_bracket", "zem-live-auto-pick>", "<zem-live-auto-pick>", false},
        AbsentRow{"other_capitalisation", "Auto-Pick", "auto-pick", false},
        AbsentRow{"tag_anywhere", "a\n<zem-live-auto-pick>\nb", "<zem-live-auto-pick>", true},
        AbsentRow{"word_inside_a_longer_one", "zem-live-auto-pick", "auto-pick", true},
        AbsentRow{"whole_text_after_a_nul", std::string("x\0auto-pick", 11), "auto-pick", true}),
    [](const auto& row) { return std::string(row.param.label); });

}  // namespace
}  // namespace autopick
