#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace autopick {

// `name` as a file name of its own: letters a to z, digits, '.', '_' and
// '-' as they are, every other byte (capitals too, which a case-blind
// file system would merge) as %HH. Two names never give one file name.
std::string file_safe_name(std::string_view name);

// A GoogleTest report: its format, "xml" or "json", and its file.
struct ReportFile {
  std::string format;
  std::string path;
};

// Where the test `test` writes its report when the run's GTEST_OUTPUT asks
// for `setting`, one report for the whole run: a folder ("xml:dir/") gets
// the test's own file in it; a file ("xml:out/report.xml") gets one beside
// it with the test's name added ("out/report-<test>.xml"); no path gets
// GoogleTest's default name with the test's ("test_detail-<test>.xml").
// Nothing for a setting that names no format GoogleTest writes.
std::optional<ReportFile> report_of_test(std::string_view setting, std::string_view test);

}  // namespace autopick
