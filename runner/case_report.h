#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace autopick {

// What the per-case runner needs of one case in a GoogleTest report.
struct CaseReport {
  bool ran = false;                      // run to its end, not skipped
  std::optional<std::string> reproduce;  // the property of that name, unescaped
};

// Reads the case `name` of a report GoogleTest wrote in `format` ("xml" or
// "json"), handed over a chunk at a time: a failing case's report quotes
// the hook's output, which may be far larger than is wise to hold. Only
// GoogleTest's own markup counts, so that the hook's output, however it is
// quoted there, never passes for an entry or a property of one.
class CaseReportReader {
 public:
  CaseReportReader(std::string_view format, std::string name);
  ~CaseReportReader();
  CaseReportReader(const CaseReportReader&) = delete;
  CaseReportReader& operator=(const CaseReportReader&) = delete;

  void take(std::string_view chunk);

  // The case as read so far; nothing when the report has not listed it.
  std::optional<CaseReport> result() const;

  class Scanner;

 private:
  std::unique_ptr<Scanner> scanner_;
};

// The case `name` of the whole report `report`.
std::optional<CaseReport> read_case_report(std::string_view report, std::string_view format,
                                           std::string_view name);

}  // namespace autopick
