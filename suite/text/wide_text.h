#pragma once

#include <string>
#include <string_view>

// Conversions between the suite's UTF-8 text and the UTF-16 of Windows'
// wide-character calls. A Windows name or value may hold an unpaired
// surrogate, which is not Unicode: it is carried over as the three bytes
// UTF-8 would give it (the "WTF-8" form), so that it survives the round
// trip and counts as invalid UTF-8 wherever the suite checks.
namespace autopick {

// Appends the UTF-8 form of one code point (a surrogate takes its
// three-byte form).
void append_utf8(std::string& out, char32_t point);

// UTF-16 to UTF-8; each unpaired surrogate becomes its three-byte form.
std::string narrow_utf16(std::u16string_view text);

// UTF-8 to UTF-16; the three-byte form of a surrogate becomes that
// surrogate again, and every other invalid byte becomes U+FFFD.
std::u16string widen_utf8(std::string_view text);

}  // namespace autopick
