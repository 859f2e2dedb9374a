/*
 * Checks split_lines and first_line_containing. A line ends at each line feed; one carriage return
 * right before the feed is stripped and any other stays, a last line without a feed still counts,
 * and a final feed opens no empty line. first_line_containing must return the first line holding
 * every needle, look at lines one at a time without allocating, and never match across a line
 * break.
 */
#include "suite/text/output_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/helpers/allocation_count.h"

namespace autopick {
namespace {

struct SplitCase {
  const char* label;
  std::string text;
  std::vector<std::string> lines;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.label; }

class SplitLinesTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitLinesTest, FollowsTheLineRules) {
  const SplitCase& c = GetParam();
  std::vector<std::string> lines;
  // Copies each view into a string so the result compares with the expected rows.
  for (std::string_view line : split_lines(c.text)) lines.emplace_back(line);
  EXPECT_EQ(lines, c.lines);
}

// In only_one_cr_stripped, only the carriage return next to the feed in a\r\r\n goes, leaving a\r.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitLinesTest,
    ::testing::Values(SplitCase{"empty", "", {}}, SplitCase{"one_terminated", "a\n", {"a"}},
                      SplitCase{"no_final_feed", "a\nb", {"a", "b"}},
                      SplitCase{"crlf", "a\r\nb\r\n", {"a", "b"}},
                      SplitCase{"lone_cr_at_end_stays", "a\nb\r", {"a", "b\r"}},
                      SplitCase{"only_one_cr_stripped", "a\r\r\n", {"a\r"}},
                      SplitCase{"cr_inside_stays", "a\rb\n", {"a\rb"}},
                      SplitCase{"empty_lines_kept", "\n\nx", {"", "", "x"}},
                      SplitCase{"lone_feed", "\n", {""}}),
    [](const auto& row) { return std::string(row.param.label); });

TEST(FirstLineContaining, TakesTheFirstLineHoldingEveryNeedle) {
  const std::string text = "key only\ntag only\nkey and tag one\nkey and tag two\n";
  // Lines holding only one needle are passed over, and of two qualifying lines the earlier one
  // wins.
  auto line = first_line_containing(text, {"key", "tag"});
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, "key and tag one");
  EXPECT_FALSE(first_line_containing(text, {"key", "absent"}));
  EXPECT_FALSE(first_line_containing("", {"key"}));
}

TEST(FirstLineContaining, StopsAtTheFirstQualifyingLineWithoutAllocating) {
  // A million empty lines after the envelope: splitting them all first
  // would cost 16 MiB of line views.
  const std::string text = "key and tag\n" + std::string(1u << 20, '\n') + "key tag\n";
  // Allocations are read before and after each call; an equal count means the scan allocated
  // nothing.
  const std::size_t before = testing_support::allocations_on_this_thread();
  auto line = first_line_containing(text, {"key", "tag"});
  EXPECT_EQ(testing_support::allocations_on_this_thread(), before);
  EXPECT_EQ(line, "key and tag");
  // The same holds when no line qualifies and every one is looked at.
  EXPECT_FALSE(first_line_containing(std::string_view(text).substr(12), {"key", "absent"}));
  // Starting at 12 skips the first line, key and tag with its feed, so the scan runs through every
  // empty line and the last line, none of which holds absent.
  EXPECT_EQ(testing_support::allocations_on_this_thread(), before);
}

TEST(FirstLineContaining, NeverMatchesAcrossALineBreak) {
  // key and tag each sit on a line of their own, so nothing qualifies although both occur in the
  // text.
  EXPECT_FALSE(first_line_containing("key\ntag", {"key", "tag"}));
}

}  // namespace
}  // namespace autopick
