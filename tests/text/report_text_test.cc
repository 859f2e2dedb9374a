#include "suite/text/report_text.h"

#include <gtest/gtest.h>

#include <string>

namespace autopick {
namespace {

struct Shown {
  const char* label;
  std::string text;
  std::string shown;
};

void PrintTo(const Shown& row, std::ostream* os) { *os << row.label; }

class ReportText : public ::testing::TestWithParam<Shown> {};

TEST_P(ReportText, ShowsEveryByteAsTextAnXmlReaderTakes) {
  EXPECT_EQ(as_report_text(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReportText,
    ::testing::Values(
        Shown{"plain", "rule; got stdout:\n\tx\r\n", "rule; got stdout:\n\tx\r\n"},
        Shown{"nul", std::string("a\0b", 3), "a\\0b"},
        Shown{"controls", "\x01\x08\x0B\x0C\x0E\x1B\x1F", "\\x01\\x08\\x0B\\x0C\\x0E\\x1B\\x1F"},
        Shown{"not_utf8", "a\xFF\xC3", "a\\xFF\\xC3"},
        Shown{"noncharacters", "\xEF\xBF\xBE-\xEF\xBF\xBF", "\\uFFFE-\\uFFFF"},
        Shown{"noncharacter_last", "x\xEF\xBF\xBF", "x\\uFFFF"},
        Shown{"noncharacter_alone", "\xEF\xBF\xBE", "\\uFFFE"},
        Shown{"their_neighbours_stay", "\xEF\xBF\xBD\xEF\xBF\xBC\x7F",
              "\xEF\xBF\xBD\xEF\xBF\xBC\x7F"},
        Shown{"all_at_once", std::string("\0\x1B\xFF\xEF\xBF\xBF", 6), "\\0\\x1B\\xFF\\uFFFF"}),
    [](const auto& row) { return std::string(row.param.label); });

TEST(ShownName, ShowsEveryControlCharacterTabsAndLineEndsToo) {
  // Unlike as_report_text, tab, line feed and DEL become \xHH here and NUL becomes \x00 rather
  // than \0, while valid UTF-8 stays.
  EXPECT_EQ(shown_name("env\t-u\n\x1B\x7F\xC3\xA9 x"), "env\\x09-u\\x0A\\x1B\\x7F\xC3\xA9 x");
  EXPECT_EQ(shown_name(std::string("a\0b", 3)), "a\\x00b");
}

}  // namespace
}  // namespace autopick
