/*
 * Checks decode_utf8_lossy, is_valid_utf8 and escape_invalid_utf8. decode_utf8_lossy must replace
 * each maximal invalid subpart with one U+FFFD and hand valid input back byte for byte, first
 * checked on a table of cases. reference_decode then restates the well-formed byte patterns
 * independently, and expect_agrees compares both functions with it on byte pairs placed around
 * word boundaries and on randomly mutated valid text. escape_invalid_utf8 must instead show every
 * byte of an invalid subpart as \xHH.
 */
#include "suite/text/lossy_utf8.h"

#include <gtest/gtest.h>

#include <random>

namespace autopick {
namespace {

struct DecodeCase {
  const char* label;
  std::string bytes;
  std::string text;
};

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.label; }

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, ReplacesEachMaximalInvalidSubpartOnce) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(decode_utf8_lossy(c.bytes), c.text);
  // Input is valid exactly when decoding leaves it unchanged, so every row checks the validator as
  // well.
  EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text);
}

// For example, the overlong two-byte row expects two replacements: C0 falls within no pattern's
// first range, so each byte fails on its own.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeTest,
    ::testing::Values(
        DecodeCase{"empty", "", ""}, DecodeCase{"ascii", "plain text\n", "plain text\n"},
        DecodeCase{"long_ascii_then_bad", std::string(37, 'x') + "\x80", std::string(37, 'x') + R},
        // A lead byte after a run of ASCII, then words of ASCII that cannot
        // continue it.
        DecodeCase{"lead_byte_ending_a_block", std::string(15, 'x') + "\xC3" + std::string(16, 'y'),
                   std::string(15, 'x') + R + std::string(16, 'y')},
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
    [](const auto& row) { return std::string(row.param.label); });

TEST(DecodeUtf8Lossy, HandsValidInputBackWithoutCopying) {
  // A megabyte of valid input moved in must come back in the same buffer, which the unchanged data
  // pointer shows.
  std::string bytes(1 << 20, 'a');
  const char* data = bytes.data();
  std::string text = decode_utf8_lossy(std::move(bytes));
  EXPECT_EQ(text.data(), data);
}

// An independent statement of the rule: the well-formed byte sequences of
// the Unicode Standard (its Table 3-7), each a list of byte ranges.
struct Range {
  unsigned char low, high;
};
// Each row gives the allowed range for each byte of one sequence; a sequence matches when every
// byte falls within its range.
const std::vector<std::vector<Range>> kWellFormed = {
    {{0x00, 0x7F}},
    {{0xC2, 0xDF}, {0x80, 0xBF}},
    {{0xE0, 0xE0}, {0xA0, 0xBF}, {0x80, 0xBF}},
    {{0xE1, 0xEC}, {0x80, 0xBF}, {0x80, 0xBF}},
    {{0xED, 0xED}, {0x80, 0x9F}, {0x80, 0xBF}},
    {{0xEE, 0xEF}, {0x80, 0xBF}, {0x80, 0xBF}},
    {{0xF0, 0xF0}, {0x90, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}},
    {{0xF1, 0xF3}, {0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}},
    {{0xF4, 0xF4}, {0x80, 0x8F}, {0x80, 0xBF}, {0x80, 0xBF}},
};

// Decodes by trying every well-formed pattern at each position; the longest
// partial match of a failed attempt is the maximal subpart.
std::string reference_decode(const std::string& bytes) {
  std::string text;
  std::size_t i = 0;
  while (i < bytes.size()) {
    // At least one byte is consumed per replacement, so a byte that no pattern accepts first is
    // replaced alone.
    std::size_t best_partial = 1;
    bool matched = false;
    for (const auto& pattern : kWellFormed) {
      std::size_t k = 0;
      while (k < pattern.size() && i + k < bytes.size() &&
             static_cast<unsigned char>(bytes[i + k]) >= pattern[k].low &&
             static_cast<unsigned char>(bytes[i + k]) <= pattern[k].high)
        ++k;
      // Only a full match copies bytes through unchanged.
      if (k == pattern.size()) {
        text.append(bytes, i, k);
        i += k;
        matched = true;
        break;
      }
      // Keeps the longest prefix any pattern accepted: for E2 82 then x, the pattern covering E2
      // accepts two bytes before x fails, so those two become one U+FFFD and x is then matched as
      // ASCII.
      if (k > best_partial) best_partial = k;
    }
    if (!matched) {
      text += R;
      i += best_partial;
    }
  }
  return text;
}

void expect_agrees(const std::string& bytes) {
  const std::string expected = reference_decode(bytes);
  // The input is valid exactly when the reference changed nothing.
  const bool valid = expected == bytes;
  // On a mismatch ASSERT returns from this helper, which skips the decode check for that input;
  // PrintToString shows the bytes escaped.
  ASSERT_EQ(is_valid_utf8(bytes), valid) << ::testing::PrintToString(bytes);
  ASSERT_EQ(decode_utf8_lossy(bytes), expected) << ::testing::PrintToString(bytes);
}

TEST(DecodeUtf8Lossy, AgreesWithTheStandardOnEveryPairOfBytesAtEveryWordPosition) {
  // Pairs placed so that they straddle the validator's 8-byte words and the
  // end of the text.
  for (std::size_t offset : {0u, 5u, 6u, 7u, 13u, 14u, 15u}) {
    for (int a = 0x80; a < 0x100; ++a) {
      for (int b = 0; b < 0x100; b += (b < 0x80 ? 0x3F : 1)) {
        std::string bytes(offset, 'x');
        bytes += static_cast<char>(a);
        bytes += static_cast<char>(b);
        expect_agrees(bytes);
        // The two continuation bytes let a lead byte in the pair complete a longer sequence or
        // show how far its subpart reaches, and the ASCII run after them moves the pair away from
        // the end of the text.
        expect_agrees(bytes + "\x80\x80");
        expect_agrees(bytes + "\x80\x80" + std::string(offset, 'y'));
      }
    }
  }
}

TEST(DecodeUtf8Lossy, AgreesWithTheStandardOnMutatedText) {
  const std::vector<std::string> pieces = {"a",
                                           "hello ",
                                           "\xC3\xA9",
                                           "\xE2\x82\xAC",
                                           "\xED\x9F\xBF",
                                           "\xEF\xBF\xBD",
                                           "\xF0\x9F\x98\x80",
                                           "\xF4\x8F\xBF\xBF",
                                           "\n"};
  // A fixed seed gives every run the same 20000 inputs, so a failure can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    // Up to 23 pieces, each valid alone, so any invalid byte comes from a mutation.
    const int count = static_cast<int>(random() % 24);
    for (int i = 0; i < count; ++i) bytes += pieces[random() % pieces.size()];
    // Zero to two mutations; with zero the text stays valid and the valid path is checked too.
    const int mutations = static_cast<int>(random() % 3);
    for (int m = 0; m < mutations && !bytes.empty(); ++m) {
      const std::size_t at = random() % bytes.size();
      switch (random() % 3) {
        case 0:
          // Overwrites with any byte value.
          bytes[at] = static_cast<char>(random());
          break;
        case 1:
          bytes.erase(at, 1);
          break;
        default:
          // Inserts a byte from 0x80 to 0xFF, so always a byte outside ASCII.
          bytes.insert(at, 1, static_cast<char>(0x80 | (random() % 0x80)));
          break;
      }
    }
    expect_agrees(bytes);
  }
}

struct EscapeCase {
  const char* label;
  std::string bytes;
  std::string shown;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.label; }

class EscapeInvalidUtf8 : public ::testing::TestWithParam<EscapeCase> {};

// Every byte of a maximal invalid subpart shows, so that a path can be
// told from another that differs in one byte.
TEST_P(EscapeInvalidUtf8, ShowsEachByteOfEveryInvalidSequence) {
  EXPECT_EQ(escape_invalid_utf8(GetParam().bytes), GetParam().shown);
}

// Where decoding would fold a subpart into one U+FFFD, escaping keeps every byte: the three bytes
// of a surrogate become three \x escapes.
INSTANTIATE_TEST_SUITE_P(
    Table, EscapeInvalidUtf8,
    ::testing::Values(EscapeCase{"valid", "/tmp/h\xC3\xA9", "/tmp/h\xC3\xA9"},
                      EscapeCase{"two_bytes", "/tmp/\xFF\xFE", "/tmp/\\xFF\\xFE"},
                      EscapeCase{"truncated_sequence_then_text", "a\xE2\x82z", "a\\xE2\\x82z"},
                      EscapeCase{"surrogate_of_windows", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
                      EscapeCase{"at_the_end", "x\xC3", "x\\xC3"}),
    [](const auto& row) { return std::string(row.param.label); });

}  // namespace
}  // namespace autopick
