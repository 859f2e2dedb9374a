/*
 * Checks that ShScript::word and printf_command carry any byte string through a POSIX shell
 * unchanged. Each value runs against every shell that posix_shells lists, and a shell that
 * shell_missing reports is skipped. The GBK row also needs a usable GBK locale, whose environment
 * edits are applied to the run. Each script must consist of printable ASCII lines, and its printf
 * must write back the exact value, including quotes, expansions, globs, invalid UTF-8 and trailing
 * newlines.
 */
#include "suite/text/sh_script.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/helpers/gbk_locale.h"
#include "tests/helpers/posix_shells.h"
#include "tests/helpers/scratch.h"

namespace autopick {
namespace {

using namespace testing_support;

struct Value {
  const char* label;
  std::string bytes;
  bool in_gbk = false;  // read by a shell under a GBK locale
};

void PrintTo(const Value& row, std::ostream* os) { *os << row.label; }

// Only bytes from 0x20 to 0x7E and line feeds pass, so tabs and carriage returns fail too.
bool printable_lines(const std::string& text) {
  for (char c : text)
    if (c != '\n' && (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e))
      return false;
  return true;
}

class ShScriptValues : public ::testing::TestWithParam<std::tuple<Value, PosixShell>> {};

// What each shell reads back is the value byte for byte, from a script of
// printable ASCII that a report carries unchanged.
TEST_P(ShScriptValues, ReachTheProgramAsTheyAre) {
  const auto& [row, shell] = GetParam();
  // When shell_missing returns a reason, the case is skipped with that reason.
  if (const auto missing = shell_missing(shell)) GTEST_SKIP() << *missing;
  std::vector<EnvEdit> edits;
  if (row.in_gbk) {
    // An empty why_not means the locale can be used.
    if (!gbk_locale().why_not.empty()) GTEST_SKIP() << gbk_locale().why_not;
    edits = gbk_locale().edits;
  }
  const std::string& value = row.bytes;
  ShScript word_script;
  const std::string word = word_script.word(value);
  // printf %s writes its argument as it is and adds no newline, so out must equal value exactly.
  word_script.line("printf %s " + word);
  EXPECT_TRUE(printable_lines(word_script.text())) << word_script.text();
  ProgramRun run = run_program(shell.program, shell_args(shell, {"-c", word_script.text()}), edits);
  EXPECT_TRUE(run.status.success()) << run.err;
  EXPECT_EQ(run.out, value) << word_script.text();

  // printf_command builds a whole command rather than a quoted word, and it is checked the same
  // way.
  const std::string printed = printf_command(value);
  EXPECT_TRUE(printable_lines(printed)) << printed;
  run = run_program(shell.program, shell_args(shell, {"-c", printed}), edits);
  EXPECT_TRUE(run.status.success()) << run.err;
  EXPECT_EQ(run.out, value) << printed;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShScriptValues,
    ::testing::Combine(
        ::testing::Values(
            Value{"empty", ""}, Value{"plain", "plugin-session-start"},
            Value{"blanks_and_quotes", "a b\t'c' \"d\""},
            Value{"quotes_in_printable_text", "it's; touch PWNED; '"},
            Value{"expansions", "$HOME $(touch pwned) `id` ${x:-y} \\n %s %%"},
            Value{"newlines_last", "line\n\n"}, Value{"leading_dash", "-n -e"},
            Value{"not_utf8", "\xFF\xC3(\x80"}, Value{"utf8_and_controls", "\xC3\xA9\x01\x1B\x7F"},
            // The last byte of the euro sign begins a character in GBK.
            Value{"last_byte_a_gbk_lead_byte_in_a_gbk_locale", "folder\xE2\x82\xAC", true},
            Value{"glob", "* ? [a-z]"}),
        ::testing::ValuesIn(posix_shells())),
    [](const auto& row) {
      // Test names join the value's label and the shell's label.
      return std::string(std::get<0>(row.param).label) + "_" + std::get<1>(row.param).label;
    });

// A payload may hold what no variable can.
TEST(PrintfCommand, WritesANul) {
  ProgramRun run = run_program("/bin/sh", {"-c", printf_command(std::string("a\0b", 3))});
  EXPECT_EQ(run.out, std::string("a\0b", 3));
}

}  // namespace
}  // namespace autopick
