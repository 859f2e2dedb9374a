/*
 * Tests three Windows path helpers with tables. The rows fix how long a path's root is, which last
 * component Windows would open once it has trimmed the name, and when that component names a .bat
 * or .cmd file.
 */
#include "suite/platform/windows_names.h"

#include <gtest/gtest.h>

#include <string>

namespace autopick {
namespace {

struct Root {
  const char* path;
  std::size_t length;
};

class WindowsRootLength : public ::testing::TestWithParam<Root> {};

TEST_P(WindowsRootLength, CoversExactlyTheRoot) {
  EXPECT_EQ(windows_root_length(GetParam().path), GetParam().length) << GetParam().path;
}

// The root includes the separator after it when there is one. For \\?\UNC\server\share\Temp that
// is 4 for "\\?\", 4 for "UNC\", 7 for "server\" and 6 for "share\", 21 in all, and 20 when the
// last backslash is missing. Drive-relative "C:vorn.exe" has only its 2-character drive as root.
INSTANTIATE_TEST_SUITE_P(
    Rows, WindowsRootLength,
    ::testing::Values(Root{"C:\\Users\\me", 3}, Root{"c:/Users", 3}, Root{"C:", 2},
                      Root{"C:vorn.exe", 2}, Root{"\\Windows", 1}, Root{"relative\\dir", 0},
                      Root{"", 0}, Root{"\\\\?\\C:\\Temp\\x", 7}, Root{"\\\\.\\C:\\Temp", 7},
                      Root{"\\\\?\\Volume{1234}\\Temp", 17},
                      Root{"\\\\?\\UNC\\server\\share\\Temp", 21},
                      Root{"\\\\?\\unc\\server\\share", 20},
                      Root{"\\\\.\\UNC\\server\\share\\x", 21}, Root{"\\\\server\\share\\Temp", 15},
                      Root{"//server/share/Temp", 15}, Root{"\\\\server", 8}));

struct Named {
  const char* path;
  bool batch;
};

class NamesBatchFile : public ::testing::TestWithParam<Named> {};

TEST_P(NamesBatchFile, JudgesTheNameAsWindowsOpensIt) {
  EXPECT_EQ(names_batch_file(GetParam().path), GetParam().batch) << GetParam().path;
}

// The name is judged after trailing dots and blanks are dropped and any ":stream" suffix is cut
// off, ignoring case. Only the last component counts, so "C:\h.bat\vorn.exe" and "x.exe:y.bat" are
// not batch files, while ".bat" is.
INSTANTIATE_TEST_SUITE_P(
    Rows, NamesBatchFile,
    ::testing::Values(Named{"C:\\h\\vorn.bat", true}, Named{"C:\\h\\VORN.BAT", true},
                      Named{"C:\\h\\vorn.Cmd", true}, Named{"x.bat.", true}, Named{"x.bat ", true},
                      Named{"x.BAT. .", true}, Named{"x.cmd::$DATA", true},
                      Named{"x.bat:stream", true}, Named{"C:x.bat", true},
                      Named{"\\\\?\\C:\\h\\x.bat", true}, Named{"C:/h/x.cmd", true},
                      Named{"C:\\h\\vorn.exe", false}, Named{"C:\\h.bat\\vorn.exe", false},
                      Named{"x.batch", false}, Named{"bat", false}, Named{".bat", true},
                      Named{"x.exe:y.bat", false}, Named{"", false}, Named{"C:", false},
                      // A root that runs to the end of the path still ends in a name.
                      Named{"\\\\.\\x.bat", true}, Named{"\\\\?\\x.cmd", true},
                      Named{"\\\\server\\x.bat", true}, Named{"\\\\?\\UNC\\server\\x.cmd", true},
                      Named{"\\\\.\\x.bat. ", true}, Named{"\\\\?\\x.CMD .", true},
                      Named{"\\\\server\\x.bat::$DATA", true}, Named{"//./x.bat", true},
                      Named{"\\\\.\\pipe\\x.exe", false}));

struct FileName {
  const char* path;
  const char* name;
};

class WindowsFileName : public ::testing::TestWithParam<FileName> {};

TEST_P(WindowsFileName, IsTheLastComponentAsWindowsOpensIt) {
  EXPECT_EQ(windows_file_name(GetParam().path), GetParam().name) << GetParam().path;
}

// The result drops trailing dots and blanks and any stream suffix. So "C:\h\..." and
// "C:\h\::$DATA" give an empty name, as does any path that is only a root.
INSTANTIATE_TEST_SUITE_P(
    Rows, WindowsFileName,
    ::testing::Values(FileName{"C:\\h\\vorn.exe", "vorn.exe"}, FileName{"C:vorn.exe", "vorn.exe"},
                      FileName{"\\\\.\\vorn.exe. ", "vorn.exe"}, FileName{"vorn", "vorn"},
                      FileName{"C:\\", ""}, FileName{"C:", ""}, FileName{"\\\\server\\", ""},
                      FileName{"\\\\?\\C:\\", ""}, FileName{"\\\\.\\", ""},
                      FileName{"C:\\h\\...", ""}, FileName{"C:\\h\\::$DATA", ""}));

}  // namespace
}  // namespace autopick
