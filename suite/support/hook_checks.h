#pragma once

#include <source_location>
#include <string_view>

namespace autopick {

// Fails the case with `message` followed by the whole `text` when `text`
// contains `needle` (a case-sensitive substring search).
void require_absent(std::string_view text, std::string_view needle, std::string_view message,
                    std::source_location where = std::source_location::current());

}  // namespace autopick
