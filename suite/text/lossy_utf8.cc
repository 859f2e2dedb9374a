#include "suite/text/lossy_utf8.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace autopick {
namespace {

// Second-byte range of a sequence, by lead byte. The narrower ranges after
// E0, ED, F0 and F4 rule out overlong forms, surrogates and values above
// U+10FFFF. Length 0 marks a byte that cannot start a sequence.
struct Lead {
  unsigned char length;
  unsigned char low;
  unsigned char high;
};

constexpr Lead lead_of(unsigned char b) {
  if (b < 0x80) return {1, 0, 0};
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  return {0, 0, 0};
}

struct LeadTable {
  Lead entries[256];
  constexpr LeadTable() : entries() {
    for (int b = 0; b < 256; ++b) entries[b] = lead_of(static_cast<unsigned char>(b));
  }
};
constexpr LeadTable kLeads;

// Length of the well-formed sequence at p[0], or, as a negative number, of
// the maximal invalid subpart there (at least one byte).
inline long sequence_at(const unsigned char* p, std::size_t available) {
  const Lead lead = kLeads.entries[p[0]];
  if (lead.length == 0) return -1;
  unsigned char low = lead.low;
  unsigned char high = lead.high;
  std::size_t k = 1;
  for (; k < lead.length && k < available; ++k) {
    if (p[k] < low || p[k] > high) break;
    low = 0x80;
    high = 0xBF;
  }
  return k == lead.length ? static_cast<long>(k) : -static_cast<long>(k);
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

inline std::uint64_t load8(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

inline bool ascii8(const unsigned char* p) { return (load8(p) & kHighBits) == 0; }

// How many bytes of a word come before the first whose high bit is set in
// `high` (the word's high bits, not all clear).
inline std::size_t bytes_before(std::uint64_t high) {
  if constexpr (std::endian::native == std::endian::little)
    return static_cast<std::size_t>(std::countr_zero(high)) / 8;
  else
    return static_cast<std::size_t>(std::countl_zero(high)) / 8;
}

// One pass, a word at a time over ASCII, which most hook output is.
bool valid(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      const std::uint64_t high = load8(p + i) & kHighBits;
      if (high == 0) {
        i += 8;
        continue;
      }
      i += bytes_before(high);
    } else if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const long length = sequence_at(p + i, n - i);
    if (length < 0) return false;
    i += static_cast<std::size_t>(length);
  }
  return true;
}

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// One step over the sequence at p[0], with at least four bytes readable:
// writes the sequence, or one U+FFFD for its maximal invalid subpart, as a
// four-byte store, and says how far both sides moved. Free of branches,
// since invalid input defeats any prediction of them.
inline void step(const unsigned char* p, char* out, std::size_t* consumed, std::size_t* written) {
  const Lead lead = kLeads.entries[p[0]];
  const unsigned need = lead.length > 0 ? lead.length - 1u : 0u;
  const unsigned c1 = static_cast<unsigned char>(p[1] - lead.low) <= lead.high - lead.low;
  const unsigned c2 = static_cast<unsigned char>(p[2] - 0x80) <= 0x3F;
  const unsigned c3 = static_cast<unsigned char>(p[3] - 0x80) <= 0x3F;
  const unsigned matched = c1 + (c1 & c2) + (c1 & c2 & c3);
  const bool ok = lead.length != 0 && matched >= need;
  std::uint32_t sequence;
  std::uint32_t replacement = 0;
  std::memcpy(&sequence, p, 4);
  std::memcpy(&replacement, kReplacement, 3);
  const std::uint32_t word = ok ? sequence : replacement;
  std::memcpy(out, &word, 4);
  *written = ok ? lead.length : 3;
  *consumed = ok ? lead.length : 1 + (matched < need ? matched : need);
}

std::string replace_invalid(const unsigned char* p, std::size_t n) {
  // A byte becomes at most three. Reserving that once costs address space
  // only, and saves regrowing (and refaulting) the text as it fills.
  std::string text;
  text.reserve(3 * n + 16);
  std::size_t used = 0;
  std::size_t i = 0;
  // Block by block, so that only what is about to be written gets touched:
  // a sequence may run three bytes past its block, and a step stores four.
  constexpr std::size_t kBlock = 16 * 1024;
  while (i < n) {
    const std::size_t end = i + kBlock < n ? i + kBlock : n;
    text.resize(used + 3 * (end - i) + 16);
    char* out = text.data() + used;
    while (i < end) {
      if (i + 8 <= n && ascii8(p + i)) {
        std::memcpy(out, p + i, 8);
        out += 8;
        i += 8;
      } else {
        // A step reads four bytes; the last few go through a copy padded
        // with NULs, which never continue a sequence.
        unsigned char tail[4] = {};
        const unsigned char* at = p + i;
        if (i + 4 > n) at = static_cast<const unsigned char*>(std::memcpy(tail, at, n - i));
        std::size_t consumed, written;
        step(at, out, &consumed, &written);
        out += written;
        i += consumed;
      }
    }
    used = static_cast<std::size_t>(out - text.data());
  }
  text.resize(used);
  return text;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  return valid(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string hex_escape(unsigned char byte) {
  static const char kDigits[] = "0123456789ABCDEF";
  return {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 15]};
}

std::string escape_invalid_utf8(std::string text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  if (valid(p, n)) return text;
  std::string escaped;
  escaped.reserve(n + 16);
  for (std::size_t i = 0; i < n;) {
    const long length = sequence_at(p + i, n - i);
    if (length > 0) {
      escaped.append(text, i, static_cast<std::size_t>(length));
      i += static_cast<std::size_t>(length);
      continue;
    }
    for (long k = 0; k < -length; ++k, ++i) escaped.append(hex_escape(p[i]));
  }
  return escaped;
}

std::string decode_utf8_lossy(std::string bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  if (valid(p, bytes.size())) return bytes;
  return replace_invalid(p, bytes.size());
}

}  // namespace autopick
