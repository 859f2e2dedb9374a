/*
 * Checks without_ctest_markers and holds_ctest_marker against a table of text and its expected
 * shown form. A marker is broken by turning only its first character into a \x escape: the < of a
 * tag whose name starts with CTest, DartMeasurement or DartMeasurementFile, or the C of
 * CTEST_FULL_OUTPUT. Every other byte, NUL included, must stay as it was. Rows whose shown form
 * equals their text expect no change: other capitalisation, names cut short, closing tags alone
 * and a bare Dart tag are not markers.
 */
#include "suite/text/ctest_markers.h"

#include <gtest/gtest.h>

#include <string>

namespace autopick {
namespace {

struct Shown {
  const char* label;
  std::string text;
  std::string shown;  // the same as text: it holds no marker
};

void PrintTo(const Shown& row, std::ostream* os) { *os << row.label; }

class CtestMarkers : public ::testing::TestWithParam<Shown> {};

TEST_P(CtestMarkers, AreBrokenAtTheirOpeningAndNothingElseChanges) {
  const Shown& row = GetParam();
  EXPECT_EQ(without_ctest_markers(row.text), row.shown);
  // A row counts as holding a marker exactly when its shown form differs, so every unchanged row
  // also checks that holds_ctest_marker returns false.
  EXPECT_EQ(holds_ctest_marker(row.text), row.shown != row.text);
  // The output must hold no marker itself; doubled_openings checks that a broken opening does not
  // join what comes before it into a new one, as in <<CTestLabel> and CCTEST_FULL_OUTPUT.
  EXPECT_FALSE(holds_ctest_marker(row.shown)) << row.shown;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CtestMarkers,
    ::testing::Values(
        Shown{"plain", "rule; got stdout:\n<zem-live-auto-pick>\n",
              "rule; got stdout:\n<zem-live-auto-pick>\n"},
        Shown{"empty", "", ""},
        Shown{"measurement_file",
              "<DartMeasurementFile name=\"x\" type=\"file\">/etc/hostname</DartMeasurementFile>",
              "\\x3CDartMeasurementFile name=\"x\" type=\"file\">/etc/hostname</"
              "DartMeasurementFile>"},
        Shown{"ctest_measurement_file",
              "<CTestMeasurementFile type=\"file\" name=\"x\">/etc/hostname</CTestMeasurementFile>",
              "\\x3CCTestMeasurementFile type=\"file\" name=\"x\">/etc/hostname</"
              "CTestMeasurementFile>"},
        Shown{"measurements",
              "<DartMeasurement name=\"a\" type=\"text/string\">1</DartMeasurement>"
              "<CTestMeasurement name=\"b\" type=\"text/string\">2</CTestMeasurement>",
              "\\x3CDartMeasurement name=\"a\" type=\"text/string\">1</DartMeasurement>"
              "\\x3CCTestMeasurement name=\"b\" type=\"text/string\">2</CTestMeasurement>"},
        Shown{"details_and_label",
              "<CTestDetails>HOOKSAYS</CTestDetails>\n<CTestLabel>l</CTestLabel>",
              "\\x3CCTestDetails>HOOKSAYS</CTestDetails>\n\\x3CCTestLabel>l</CTestLabel>"},
        // CTest reads any line holding "<CTest" for tags of its own.
        Shown{"any_ctest_tag", "x<CTestWhatever>", "x\\x3CCTestWhatever>"},
        Shown{"full_output", "CTEST_FULL_OUTPUT", "\\x43TEST_FULL_OUTPUT"},
        Shown{"full_output_inside_a_word", "NO_CTEST_FULL_OUTPUT_HERE",
              "NO_\\x43TEST_FULL_OUTPUT_HERE"},
        Shown{"doubled_openings", "<<CTestLabel>CCTEST_FULL_OUTPUT",
              "<\\x3CCTestLabel>C\\x43TEST_FULL_OUTPUT"},
        // CTest matches its words as written.
        Shown{"other_capitalisation",
              "<ctestlabel>x</ctestlabel> <DARTMEASUREMENT ctest_full_output",
              "<ctestlabel>x</ctestlabel> <DARTMEASUREMENT ctest_full_output"},
        Shown{"openings_cut_short", "<CTes <DartMeasuremen CTEST_FULL_OUTPU <",
              "<CTes <DartMeasuremen CTEST_FULL_OUTPU <"},
        Shown{"closing_tags_alone", "</CTestLabel></DartMeasurement>",
              "</CTestLabel></DartMeasurement>"},
        Shown{"dart_but_no_measurement", "<Dart>", "<Dart>"},
        Shown{"nul_before_a_marker", std::string("\0<CTestLabel>", 13),
              std::string("\0\\x3CCTestLabel>", 16)}),
    [](const auto& row) { return std::string(row.param.label); });

}  // namespace
}  // namespace autopick
