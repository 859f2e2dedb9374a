/*
 * Checks quote_command_line row by row. The program name is always quoted, and an argument is
 * quoted only when it is empty or holds a blank, tab or quote. A program name that contains a
 * quote is refused with std::invalid_argument.
 */
#include "suite/platform/command_line.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace autopick {
namespace {

struct Quoting {
  const char* name;
  std::vector<std::string> argv;
  std::string line;
};

class QuoteCommandLine : public ::testing::TestWithParam<Quoting> {};

// The expected lines are those the Microsoft C runtime's documented rules
// split back into the same arguments.
TEST_P(QuoteCommandLine, GivesALineTheRuntimeSplitsBack) {
  EXPECT_EQ(quote_command_line(GetParam().argv), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, QuoteCommandLine,
    ::testing::Values(
        Quoting{"plain",
                {"C:\\bin\\vorn.exe", "plugin-session-start"},
                R"("C:\bin\vorn.exe" plugin-session-start)"},
        Quoting{"program_with_blank_and_trailing_backslash_dir",
                {"C:\\a b\\vorn.exe", "x"},
                R"("C:\a b\vorn.exe" x)"},
        Quoting{"empty_argument", {"p", ""}, R"("p" "")"},
        Quoting{"blank_and_tab", {"p", "a b", "c\td"}, "\"p\" \"a b\" \"c\td\""},
        Quoting{"quote_inside", {"p", "ab\"c"}, R"("p" "ab\"c")"},
        Quoting{"backslashes_not_before_a_quote_stay", {"p", "a\\\\\\b"}, R"("p" a\\\b)"},
        Quoting{"backslashes_before_a_quote_double", {"p", "a\\\"b"}, R"("p" "a\\\"b")"},
        Quoting{"trailing_backslash_in_quotes_doubles", {"p", "C:\\a b\\"}, R"("p" "C:\a b\\")"},
        Quoting{"lone_backslash", {"p", "\\"}, R"("p" \)"},
        Quoting{"percent_and_ampersand_are_plain", {"p", "50%&more"}, R"("p" 50%&more)"}),
    [](const ::testing::TestParamInfo<Quoting>& row) { return row.param.name; });

TEST(QuoteCommandLine, RefusesAProgramNameThatHoldsAQuote) {
  EXPECT_THROW(quote_command_line({"a\"b.exe"}), std::invalid_argument);
}

}  // namespace
}  // namespace autopick
