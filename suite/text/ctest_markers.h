#pragma once

#include <string>
#include <string_view>

namespace autopick {

// CTest reads a test's output for words of its own: measurements
// (<CTestMeasurement, <CTestMeasurementFile, <DartMeasurement,
// <DartMeasurementFile), which it puts in its dashboard report, a named
// file's contents too; <CTestDetails> and <CTestLabel> lines, which set the
// test's completion status and add labels; and CTEST_FULL_OUTPUT, which
// keeps the whole output however long. Every such word CTest knows begins
// "<CTest", "<DartMeasurement" or "CTEST_FULL_OUTPUT", matched as written.

// Whether `text` holds the opening of one of those words.
bool holds_ctest_marker(std::string_view text);

// `text` with the opening of each of those words broken, in the style of
// the report's other escapes: the "<" before "CTest" and "DartMeasurement"
// as "\x3C", the first "C" of "CTEST_FULL_OUTPUT" as "\x43".
std::string without_ctest_markers(std::string_view text);

}  // namespace autopick
