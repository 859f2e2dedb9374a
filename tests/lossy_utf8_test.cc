/*
 * Checks decode_utf8_lossy and is_valid_utf8 against a table of byte strings. Each invalid stretch
 * becomes U+FFFD, and input counts as valid exactly when decoding leaves it unchanged. A last test
 * checks that valid input passed by move comes back in its own buffer.
 */
#include "lossy_utf8.h"

#include <gtest/gtest.h>

namespace autopick {
namespace {

struct DecodeCase {
  const char* label;
  std::string bytes;
  std::string text;
};

// Each R in an expected text is one replaced stretch. The "surrogate" row expects three R, one per
// byte, while "truncated_at_end" expects a single R for its three cut-off bytes.
const std::string R = "\xEF\xBF\xBD";  // U+FFFD

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, ReplacesEachMaximalInvalidSubpartOnce) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(decode_utf8_lossy(c.bytes), c.text);
  // This ties the two functions together: rows whose expected text equals the input must be valid,
  // and all other rows invalid.
  EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeTest,
    ::testing::Values(
        DecodeCase{"empty", "", ""}, DecodeCase{"ascii", "plain text\n", "plain text\n"},
        DecodeCase{"long_ascii_then_bad", std::string(37, 'x') + "\x80", std::string(37, 'x') + R},
        DecodeCase{"valid_multibyte", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
                   "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
        DecodeCase{"standard_example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
                   "a" + R + R + R + "b" + R + "c" + R + R + "d"},
        DecodeCase{"surrogate", "\xED\xA0\x80", R + R + R},
        DecodeCase{"overlong_two_byte", "\xC0\x80", R + R},
        DecodeCase{"overlong_three_byte", "\xE0\x80\xAF", R + R + R},
        DecodeCase{"overlong_four_byte", "\xF0\x8F\xBF\xBF", R + R + R + R},
        DecodeCase{"above_10ffff", "\xF4\x90\x80\x80", R + R + R + R},
        DecodeCase{"lead_f5", "\xF5\x80", R + R},
        DecodeCase{"truncated_at_end", "ok\xF0\x9F\x98", "ok" + R},
        DecodeCase{"truncated_mid_text", "\xE2\x82x\xC3", R + "x" + R},
        DecodeCase{"lone_continuation", "\xBF", R},
        DecodeCase{"ff_byte",
                   "a\xFF"
                   "b",
                   "a" + R + "b"},
        DecodeCase{"nul_is_valid", std::string("a\0b", 3), std::string("a\0b", 3)}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DecodeUtf8Lossy, HandsValidInputBackWithoutCopying) {
  // At 1 MiB the string cannot fit a small-string buffer, so an equal data pointer shows the heap
  // buffer was reused.
  std::string bytes(1 << 20, 'a');
  const char* data = bytes.data();
  std::string text = decode_utf8_lossy(std::move(bytes));
  EXPECT_EQ(text.data(), data);
}

}  // namespace
}  // namespace autopick
