/*
 * Checks how case names become file names and how a GTEST_OUTPUT-style setting becomes each test's
 * own report. file_safe_name leaves ordinary case names as they are, yet gives every distinct name
 * its own file from a small alphabet. report_of_test splits a setting into a format and a path for
 * one test, or gives nothing for a format it does not take.
 */
#include "runner/report_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace autopick {
namespace {

TEST(FileSafeName, KeepsTheCasesNamesAsTheyAre) {
  EXPECT_EQ(file_safe_name("auto_pick_integration.emits_auto_pick_on_clean_startup"),
            "auto_pick_integration.emits_auto_pick_on_clean_startup");
}

// Names that differ in bytes a file name cannot hold, or that a file
// system folds together (capitals), each get a file of their own.
TEST(FileSafeName, NeverGivesTwoNamesOneFile) {
  // Names that differ only in bytes outside ASCII, in capitals, in separators or in blanks, plus
  // one already holding "%" sequences, so passing "%" through unescaped would collide.
  const std::set<std::string> names{"r\xC3\xBC.a", "r\xC3\xB6.a", "r_.a",  "R.a",   "r.a",
                                    "suite/a",     "suite\\a",    "a:b",   "a%2Fb", "a b",
                                    "a\nb",        "a*b",         "con.a", "a..",   "r%C3%BC.a"};
  std::set<std::string> files;
  for (const std::string& name : names) {
    const std::string file = file_safe_name(name);
    // Capitals appear only as A to F, as in the "%2F" that "/" becomes below.
    EXPECT_EQ(file.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789._-%ABCDEF"),
              std::string::npos)
        << file;
    files.insert(file);
  }
  // The names are distinct, so equal sizes mean no two of them share a file.
  EXPECT_EQ(files.size(), names.size());
}

struct Named {
  const char* label;
  std::string setting;
  std::string format;
  std::string path;
};

void PrintTo(const Named& row, std::ostream* os) { *os << row.label; }

class ReportOfTest : public ::testing::TestWithParam<Named> {};

TEST_P(ReportOfTest, NamesTheTestsOwnReport) {
  const Named& row = GetParam();
  const std::optional<ReportFile> report = report_of_test(row.setting, "p/x.case");
  ASSERT_TRUE(report);
  EXPECT_EQ(report->format, row.format);
  EXPECT_EQ(report->path, row.path);
}

// A trailing "/" names a folder; otherwise "-" and the escaped name go before the extension. A
// bare format, or an empty path, falls back to "test_detail".
INSTANTIATE_TEST_SUITE_P(
    Table, ReportOfTest,
    ::testing::Values(
        Named{"in_a_folder", "xml:reports/", "xml", "reports/p%2Fx.case.xml"},
        Named{"beside_a_file", "xml:out/report.xml", "xml", "out/report-p%2Fx.case.xml"},
        Named{"a_file_with_no_extension", "json:out.d/report", "json", "out.d/report-p%2Fx.case"},
        Named{"the_default_for_xml", "xml", "xml", "test_detail-p%2Fx.case.xml"},
        Named{"the_default_for_json", "json", "json", "test_detail-p%2Fx.case.json"},
        Named{"an_empty_path", "json:", "json", "test_detail-p%2Fx.case.json"}),
    [](const auto& row) { return std::string(row.param.label); });

// An unknown format, and an empty setting, both give no report.
TEST(ReportOfTest, TakesNoFormatGoogleTestDoesNotWrite) {
  EXPECT_FALSE(report_of_test("junit:out.xml", "t"));
  EXPECT_FALSE(report_of_test("", "t"));
}

}  // namespace
}  // namespace autopick
