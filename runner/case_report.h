#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace autopick {

// What the per-case runner needs of one case in a GoogleTest report.
struct CaseReport {
  bool ran = false;                      // run to its end, not skipped
  std::optional<std::string> reproduce;  // the property of that name, unescaped
};

// Reads the case `name` of the report `report`, written in `format` ("xml"
// or "json") by GoogleTest; nothing when the report does not list it.
std::optional<CaseReport> read_case_report(std::string_view report, std::string_view format,
                                           std::string_view name);

}  // namespace autopick
