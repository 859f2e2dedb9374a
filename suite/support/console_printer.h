#pragma once

namespace autopick {

// Puts GoogleTest's console printer, whichever it is (brief or not),
// behind one that breaks the markers CTest reads in a test's output
// (suite/text/ctest_markers.h) in every failure it prints: a failure
// quotes the hook, and CTest reads the suite's console. GoogleTest's XML
// and JSON reports, files CTest does not read, keep each message as it
// is. Call after testing::InitGoogleTest, which picks the printer.
void keep_ctest_markers_off_console();

}  // namespace autopick
