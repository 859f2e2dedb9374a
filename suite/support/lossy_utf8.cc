#include "lossy_utf8.h"

#include <cstdint>
#include <cstring>

namespace autopick {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the longest prefix of `bytes` (starting at a character boundary)
// that is valid UTF-8, or of the longest well-formed part of the character
// at which it stops: `*valid` says which.
//
// The second and later bytes of a character must lie in 80..BF, except that
// the second byte after E0, ED, F0 and F4 has a narrower range, which rules
// out overlong forms, surrogates and values above U+10FFFF.
std::size_t scan(const unsigned char* p, std::size_t size, std::size_t* subpart) {
  std::size_t i = 0;
  for (;;) {
    // Eight ASCII bytes at a time: the common case for hook output.
    while (i + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    while (i < size && p[i] < 0x80) ++i;
    if (i == size) return i;

    unsigned char lead = p[i];
    std::size_t length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      *subpart = 1;
      return i;
    }
    std::size_t k = 1;
    for (; k < length && i + k < size; ++k) {
      unsigned char byte = p[i + k];
      if (byte < low || byte > high) break;
      low = 0x80;
      high = 0xBF;
    }
    if (k < length) {
      *subpart = k;
      return i;
    }
    i += length;
  }
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t subpart = 0;
  return scan(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &subpart) ==
         bytes.size();
}

std::string decode_utf8_lossy(std::string bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t size = bytes.size();
  std::size_t subpart = 0;
  std::size_t valid = scan(p, size, &subpart);
  if (valid == size) return bytes;

  std::string text;
  text.reserve(size + size / 2);
  std::size_t start = 0;
  while (start + valid < size) {
    text.append(bytes, start, valid).append(kReplacement);
    start += valid + subpart;
    valid = scan(p + start, size - start, &subpart);
  }
  text.append(bytes, start, valid);
  return text;
}

}  // namespace autopick
