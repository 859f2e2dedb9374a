#include "lossy_utf8.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

inline bool ascii8(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return (word & 0x8080808080808080ull) == 0;
}

bool valid_scalar(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n && ascii8(p + i)) {
      i += 8;
      continue;
    }
    long length = sequence_at(p + i, n - i);
    if (length < 0) return false;
    i += static_cast<std::size_t>(length);
  }
  return true;
}

#if defined(__x86_64__)
// Validates 16 bytes at a time with table lookups (Keiser and Lemire,
// "Validating UTF-8 in less than one instruction per byte", 2021): each
// byte and its predecessor index three tables whose AND is non-zero exactly
// where the pair is invalid; a second check places the third and fourth
// bytes of longer sequences.
constexpr char kTooShort = 1 << 0;
constexpr char kTooLong = 1 << 1;
constexpr char kOverlong3 = 1 << 2;
constexpr char kTooLarge = 1 << 3;
constexpr char kSurrogate = 1 << 4;
constexpr char kOverlong2 = 1 << 5;
constexpr char kTooLarge1000 = 1 << 6;
constexpr char kOverlong4 = 1 << 6;
constexpr char kTwoConts = static_cast<char>(1 << 7);
constexpr char kCarry = kTooShort | kTooLong | kTwoConts;

__attribute__((target("ssse3"))) inline __m128i high_nibbles(__m128i v) {
  return _mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi8(0x0F));
}

__attribute__((target("ssse3"))) inline __m128i block_errors(__m128i input, __m128i previous) {
  const __m128i byte_1_high_table = _mm_setr_epi8(
      kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTwoConts,
      kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,
      kTooShort | kOverlong3 | kSurrogate, kTooShort | kTooLarge | kTooLarge1000 | kOverlong4);
  const __m128i byte_1_low_table = _mm_setr_epi8(
      kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
      kCarry | kTooLarge, kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000 | kSurrogate, kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000);
  const __m128i byte_2_high_table = _mm_setr_epi8(
      kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
      kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
      kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
      kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
      kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge, kTooShort, kTooShort, kTooShort,
      kTooShort);

  const __m128i prev1 = _mm_alignr_epi8(input, previous, 15);
  const __m128i special = _mm_and_si128(
      _mm_and_si128(_mm_shuffle_epi8(byte_1_high_table, high_nibbles(prev1)),
                    _mm_shuffle_epi8(byte_1_low_table, _mm_and_si128(prev1, _mm_set1_epi8(0x0F)))),
      _mm_shuffle_epi8(byte_2_high_table, high_nibbles(input)));

  // Bytes two or three after a three- or four-byte lead must continue it.
  const __m128i prev2 = _mm_alignr_epi8(input, previous, 14);
  const __m128i prev3 = _mm_alignr_epi8(input, previous, 13);
  const __m128i third = _mm_subs_epu8(prev2, _mm_set1_epi8(static_cast<char>(0xE0 - 0x80)));
  const __m128i fourth = _mm_subs_epu8(prev3, _mm_set1_epi8(static_cast<char>(0xF0 - 0x80)));
  const __m128i must_continue =
      _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(static_cast<char>(0x80)));
  return _mm_xor_si128(must_continue, special);
}

__attribute__((target("ssse3"))) bool valid_ssse3(const unsigned char* p, std::size_t n) {
  __m128i previous = _mm_setzero_si128();
  __m128i errors = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i input = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    // An ASCII block after a complete sequence cannot be wrong.
    if (_mm_movemask_epi8(input) != 0 || _mm_movemask_epi8(previous) != 0) {
      errors = _mm_or_si128(errors, block_errors(input, previous));
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(errors, _mm_setzero_si128())) != 0xFFFF) return false;
    }
    previous = input;
  }
  // The tail, padded with NULs: a sequence cut short at the end meets one.
  alignas(16) unsigned char tail[16] = {};
  std::memcpy(tail, p + i, n - i);
  const __m128i input = _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
  errors = _mm_or_si128(errors, block_errors(input, previous));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(errors, _mm_setzero_si128())) == 0xFFFF;
}

const bool kHaveSsse3 = __builtin_cpu_supports("ssse3");
#endif

bool valid(const unsigned char* p, std::size_t n) {
#if defined(__x86_64__)
  if (kHaveSsse3) return valid_ssse3(p, n);
#endif
  return valid_scalar(p, n);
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

std::string decode_utf8_lossy(std::string bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  if (valid(p, bytes.size())) return bytes;
  return replace_invalid(p, bytes.size());
}

namespace internal {
bool is_valid_utf8_scalar(std::string_view bytes) {
  return valid_scalar(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}
}  // namespace internal

}  // namespace autopick
