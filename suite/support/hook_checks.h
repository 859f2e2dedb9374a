#pragma once

#include <string_view>

#include "suite/support/source_location.h"

namespace autopick {

// Fails the case with `rule`, then `lead` and the whole `text`, when `text`
// contains `needle` (a case-sensitive substring search).
void require_absent(std::string_view text, std::string_view needle, std::string_view rule,
                    std::string_view lead, SourceLocation where = SourceLocation::current());

}  // namespace autopick
