#include "suite/text/sh_script.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/helpers/scratch.h"

namespace autopick {
namespace {

using testing_support::ProgramRun;
using testing_support::run_program;

struct Value {
  const char* label;
  std::string bytes;
};

void PrintTo(const Value& row, std::ostream* os) { *os << row.label; }

bool printable_lines(const std::string& text) {
  for (char c : text)
    if (c != '\n' && (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e))
      return false;
  return true;
}

class ShScriptValues : public ::testing::TestWithParam<Value> {};

// What the shell reads back is the value byte for byte, from a script of
// printable ASCII that a report carries unchanged.
TEST_P(ShScriptValues, ReachTheProgramAsTheyAre) {
  const std::string& value = GetParam().bytes;
  ShScript word_script;
  const std::string word = word_script.word(value);
  word_script.line("printf %s " + word);
  EXPECT_TRUE(printable_lines(word_script.text())) << word_script.text();
  ProgramRun run = run_program("/bin/sh", {"-c", word_script.text()});
  EXPECT_TRUE(run.status.success()) << run.err;
  EXPECT_EQ(run.out, value) << word_script.text();

  const std::string printed = printf_command(value);
  EXPECT_TRUE(printable_lines(printed)) << printed;
  run = run_program("/bin/sh", {"-c", printed});
  EXPECT_TRUE(run.status.success()) << run.err;
  EXPECT_EQ(run.out, value) << printed;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShScriptValues,
    ::testing::Values(Value{"empty", ""}, Value{"plain", "plugin-session-start"},
                      Value{"blanks_and_quotes", "a b\t'c' \"d\""},
                      Value{"expansions", "$HOME $(touch pwned) `id` ${x:-y} \\n %s %%"},
                      Value{"newlines_last", "line\n\n"}, Value{"leading_dash", "-n -e"},
                      Value{"not_utf8", "\xFF\xC3(\x80"},
                      Value{"utf8_and_controls", "\xC3\xA9\x01\x1B\x7F"},
                      Value{"glob", "* ? [a-z]"}),
    [](const auto& row) { return std::string(row.param.label); });

// A payload may hold what no variable can.
TEST(PrintfCommand, WritesANul) {
  ProgramRun run = run_program("/bin/sh", {"-c", printf_command(std::string("a\0b", 3))});
  EXPECT_EQ(run.out, std::string("a\0b", 3));
}

}  // namespace
}  // namespace autopick
