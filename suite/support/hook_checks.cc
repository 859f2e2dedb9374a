/*
 * When needle occurs anywhere in text, the case fails through fail_quoting with the rule, the lead
 * and the whole text; an empty needle always matches.
 */
#include "suite/support/hook_checks.h"

#include "suite/support/case_failure.h"

namespace autopick {

void require_absent(std::string_view text, std::string_view needle, std::string_view rule,
                    std::string_view lead, SourceLocation where) {
  if (text.find(needle) == std::string_view::npos) return;
  fail_quoting({rule, lead, text}, where);
}

}  // namespace autopick
