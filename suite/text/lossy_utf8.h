#pragma once

#include <string>
#include <string_view>

namespace autopick {

bool is_valid_utf8(std::string_view bytes);

// Decodes `bytes` as UTF-8, replacing every maximal invalid subpart (in the
// Unicode Standard's sense) with one U+FFFD, so that decoding never fails.
// Valid input is handed back as it is, without a copy.
std::string decode_utf8_lossy(std::string bytes);

}  // namespace autopick
