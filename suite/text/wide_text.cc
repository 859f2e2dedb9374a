/*
 * Converts between UTF-8 and UTF-16 while keeping lone surrogates. narrow_utf16 joins a high
 * surrogate followed by a low one into one code point, and hands every other unit, an unpaired
 * surrogate included, to append_utf8. widen_utf8 decodes a sequence at a time with decode_one,
 * which accepts three-byte surrogate forms, and re-encodes it with append_utf16. An unpaired
 * surrogate narrowed here therefore widens back to the same unit.
 */
#include "suite/text/wide_text.h"

#include <cstdint>

namespace autopick {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void append_utf16(std::u16string& out, char32_t point) {
  if (point < 0x10000) {
    out += static_cast<char16_t>(point);
  } else {
    // For U+1F600, subtracting 0x10000 leaves 0xF600. Its top ten bits, 0x3D, give D83D, and its
    // low ten bits, 0x200, give DE00.
    point -= 0x10000;
    out += static_cast<char16_t>(0xD800 | (point >> 10));
    out += static_cast<char16_t>(0xDC00 | (point & 0x3FF));
  }
}

// Decodes one sequence at `at`; surrogates in their three-byte form are
// accepted, overlong forms and points above U+10FFFF are not. Returns the
// point, or U+FFFD after the longest prefix that could have started one.
char32_t decode_one(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at++);
  if (lead < 0x80) return lead;
  int length;
  char32_t point;
  char32_t lowest;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    point = lead & 0x1F;
    lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    point = lead & 0x0F;
    lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    point = lead & 0x07;
    lowest = 0x10000;
  } else {
    return kReplacement;
  }
  for (int i = 1; i < length; ++i) {
    // A missing or non-continuation byte ends the sequence without being consumed, so the next
    // call decodes it afresh as a lead.
    if (at >= text.size() || (byte(at) & 0xC0) != 0x80) return kReplacement;
    const char32_t next = (point << 6) | (byte(at) & 0x3F);
    // Stop at the first byte that rules out every valid sequence.
    if (i == 1 && ((length == 3 && (next << 6) < lowest) ||
                   (length == 4 && ((next << 12) < lowest || (next << 12) > 0x10FFFF))))
      return kReplacement;
    point = next;
    ++at;
  }
  return point;
}

}  // namespace

void append_utf8(std::string& out, char32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

std::string narrow_utf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    if (is_high_surrogate(unit) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      // For D83D DE00, (0x3D << 10) + 0x200 + 0x10000 gives U+1F600.
      unit = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    append_utf8(out, unit);
  }
  return out;
}

std::u16string widen_utf8(std::string_view text) {
  std::u16string out;
  // Each input byte yields at most one UTF-16 unit, so the input size is enough for the
  // reservation.
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) append_utf16(out, decode_one(text, at));
  return out;
}

}  // namespace autopick
