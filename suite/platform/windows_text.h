#pragma once

#include <string>
#include <string_view>

#include "suite/text/wide_text.h"

// The wide strings of Windows' calls (wchar_t is UTF-16 there) and the
// suite's UTF-8, for the *_win32.cc files.
namespace autopick {

inline std::wstring wide(std::string_view text) {
  const std::u16string units = widen_utf8(text);
  return std::wstring(units.begin(), units.end());
}

inline std::string narrow(std::wstring_view text) {
  return narrow_utf16(std::u16string(text.begin(), text.end()));
}

}  // namespace autopick
