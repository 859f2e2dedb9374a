#include "suite/text/wide_text.h"

#include <gtest/gtest.h>

#include "suite/text/lossy_utf8.h"

namespace autopick {
namespace {

struct RoundTrip {
  const char* name;
  std::u16string wide;
  std::string narrow;
  bool valid_utf8;
};

class WideTextRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Each row converts both ways, byte for byte; only Unicode text is valid
// UTF-8 afterwards.
TEST_P(WideTextRoundTrip, ConvertsBothWaysAndKeepsSurrogatesInvalid) {
  const RoundTrip& row = GetParam();
  EXPECT_EQ(narrow_utf16(row.wide), row.narrow);
  EXPECT_EQ(widen_utf8(row.narrow), row.wide);
  EXPECT_EQ(is_valid_utf8(row.narrow), row.valid_utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WideTextRoundTrip,
    ::testing::Values(
        RoundTrip{"empty", u"", "", true},
        RoundTrip{"ascii_with_nul", std::u16string(u"A=\0b", 4), std::string("A=\0b", 4), true},
        RoundTrip{"two_and_three_bytes", u"\u00e9\u20ac", "\xc3\xa9\xe2\x82\xac", true},
        RoundTrip{"pair_is_four_bytes", u"\U0001F600", "\xf0\x9f\x98\x80", true},
        // Each length's first and last character.
        RoundTrip{"one_byte_last", u"\x7f", "\x7f", true},
        RoundTrip{"two_bytes_first", u"\x80", "\xc2\x80", true},
        RoundTrip{"two_bytes_last", u"\x7ff", "\xdf\xbf", true},
        RoundTrip{"three_bytes_first", u"\x800", "\xe0\xa0\x80", true},
        RoundTrip{"three_bytes_last", u"\xffff", "\xef\xbf\xbf", true},
        RoundTrip{"four_bytes_first", u"\U00010000", "\xf0\x90\x80\x80", true},
        RoundTrip{"four_bytes_last", u"\U0010FFFF", "\xf4\x8f\xbf\xbf", true},
        RoundTrip{"lone_high_surrogate", u"a\xd800z", "a\xed\xa0\x80z", false},
        RoundTrip{"lone_low_surrogate_at_end", u"a\xdfff", "a\xed\xbf\xbf", false},
        RoundTrip{"low_before_high", u"\xdc00\xd800", "\xed\xb0\x80\xed\xa0\x80", false}),
    [](const ::testing::TestParamInfo<RoundTrip>& row) { return row.param.name; });

// Bytes that no form of UTF-8 allows become one U+FFFD per maximal invalid
// subpart, as the system's own conversion does.
TEST(WidenUtf8, ReplacesEachInvalidSubpartOnce) {
  EXPECT_EQ(widen_utf8("a\xff"
                       "b"),
            u"a\ufffdb");
  EXPECT_EQ(widen_utf8("\xe2\x82"), u"\ufffd");                            // truncated sequence
  EXPECT_EQ(widen_utf8("\xe0\x80\x80"), u"\ufffd\ufffd\ufffd");            // overlong
  EXPECT_EQ(widen_utf8("\xf4\x90\x80\x80"), u"\ufffd\ufffd\ufffd\ufffd");  // above U+10FFFF
  EXPECT_EQ(widen_utf8("\xc3"
                       "A"),
            u"\ufffdA");
}

}  // namespace
}  // namespace autopick
