#pragma once

#include <string>
#include <string_view>

namespace autopick {

bool is_valid_utf8(std::string_view bytes);

// Decodes `bytes` as UTF-8, replacing every maximal invalid subpart (in the
// Unicode Standard's sense) with one U+FFFD, so that decoding never fails.
// Valid input is handed back as it is, without a copy.
std::string decode_utf8_lossy(std::string bytes);

// A byte as reports show one they cannot show as it is: "\xHH", two
// upper-case hex digits.
std::string hex_escape(unsigned char byte);

// `text` with each byte of every invalid sequence written as hex_escape
// does it, so that a name the system gave (a path, a
// variable) shows whole in a report that must be text. Valid input is
// handed back as it is, without a copy.
std::string escape_invalid_utf8(std::string text);

}  // namespace autopick
