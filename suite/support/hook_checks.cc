#include "hook_checks.h"

#include <string>

#include "case_failure.h"

namespace autopick {

void require_absent(std::string_view text, std::string_view needle, std::string_view message,
                    std::source_location where) {
  if (text.find(needle) == std::string_view::npos) return;
  std::string report(message);
  report.append(text);
  fail(std::move(report), where);
}

}  // namespace autopick
