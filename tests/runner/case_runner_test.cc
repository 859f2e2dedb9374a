// Each case's CTest test runs its case through the per-case runner: what a
// user's ctest run says of a case that ran out of time, of a suite that is
// not built, of each case's own report, and of how to run a failing case's
// hook again.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "suite/platform/filesystem.h"
#include "tests/helpers/canned_hook.h"
#include "tests/helpers/consumer_project.h"
#include "tests/helpers/scratch.h"

namespace autopick {
namespace {

using namespace testing_support;

constexpr char kClean[] = "auto_pick_integration.emits_auto_pick_on_clean_startup";

std::vector<std::string> split_lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
    end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// The file ctest -T Test wrote, below `build`.
std::string test_xml(const std::string& build) {
  const std::string tag = read_file(build + "/Testing/TAG");
  return read_file(build + "/Testing/" + tag.substr(0, tag.find('\n')) + "/Test.xml");
}

// A hook that never ends, with a process of its own that would not either,
// and one it left, which the system gave to another parent and which holds
// its output open; it writes their ids to `pid_file`, a line each.
std::string write_hanging_hook(const ScratchDir& dir, const std::string& pid_file) {
  return write_script(dir / "hanging-vorn", "sleep 600 &\necho $! >'" + pid_file +
                                                "'\n(sleep 600 & echo $! >>'" + pid_file +
                                                "')\nexec sleep 600\n");
}

// With a TIMEOUT of its own, the case ends at it, says why in every report
// ctest keeps, and leaves nothing of what it started running.
TEST(CaseTimeLimit, EndsTheCaseAndAllItStartedAndSaysWhy) {
  ScratchDir dir;
  const std::string hook = write_hanging_hook(dir, dir / "left.pid");
  write_consumer(dir.path(), AUTO_PICK_SUITE_EXE, "",
                 "auto_pick_integration_add_tests(HOOK [==[" + hook + "]==] TIMEOUT 2)");
  ProgramRun configure = configure_consumer(dir.path());
  ASSERT_TRUE(configure.status.success()) << configure.out << configure.err;
  ScratchDir tmp;  // where the home of the case ended stays
  ProgramRun run = ctest_consumer(
      dir.path(),
      {"-T", "Test", "-R", "clean", "--output-on-failure", "--output-junit", dir / "junit.xml"},
      {{"TMPDIR", tmp.path()}});
  const std::string reason =
      "Error regular expression found in output. Regex=[the case ran out "
      "of time]";
  EXPECT_NE(run.out.find("***Failed  " + reason), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(std::string(kClean) +
                         ": the case ran out of time: the suite had not ended after 2 s (the "
                         "TIMEOUT of auto_pick_integration_add_tests): vorn plugin-session-start "
                         "(" +
                         hook + ") had not finished"),
            std::string::npos)
      << run.out;
  EXPECT_NE(read_file(dir / "junit.xml").find("<failure message=\"" + reason + "\""),
            std::string::npos);
  EXPECT_NE(test_xml(dir / "build").find("<Value>" + reason + "</Value>"), std::string::npos);
  // Each ended, or dead and not yet reaped by whoever inherited it.
  const std::vector<std::string> left = split_lines_of(read_file(dir / "left.pid"));
  ASSERT_EQ(left.size(), 2u);
  const std::string running = "[ -e /proc/$1 ] && ! grep -q '^[0-9]* (sleep) Z' /proc/$1/stat";
  EXPECT_FALSE(run_program("/bin/sh", {"-c", running, "sh", left[0]}).status.success())
      << "the hook's process " << left[0] << " is still running";
  // qemu-user lets no process be its children's subreaper: the one the
  // system gave to init is beyond the runner's reach there, and ended here.
  if (kEmulated)
    run_program("/bin/sh", {"-c", "kill -9 \"$1\"", "sh", left[1]});
  else
    EXPECT_FALSE(run_program("/bin/sh", {"-c", running, "sh", left[1]}).status.success())
        << "the hook's process " << left[1] << ", given to another parent, is still running";
}

// Without one, ctest's own limit applies (ctest --timeout), and what the
// case said before it was ended names what it waited for.
TEST(CaseTimeLimit, IsCtestsWhenTheCasesHaveNone) {
  ScratchDir dir;
  // It would pass, after 20 s.
  const std::string hook = write_script(dir / "slow-vorn",
                                        "cat >/dev/null\nsleep 20\n"
                                        "echo "
                                        "'{\"hookSpecificOutput\":{\"hookEventName\":"
                                        "\"SessionStart\",\"c\":\"<zem-live-auto-pick>\"}}'\n");
  write_consumer(dir.path(), AUTO_PICK_SUITE_EXE, "",
                 "auto_pick_integration_add_tests(HOOK [==[" + hook + "]==])");
  ProgramRun configure = configure_consumer(dir.path());
  ASSERT_TRUE(configure.status.success()) << configure.out << configure.err;
  ProgramRun shown = ctest_consumer(dir.path(), {"--show-only=json-v1"});
  EXPECT_EQ(shown.out.find("\"TIMEOUT\""), std::string::npos) << shown.out;
  ScratchDir tmp;
  ProgramRun run =
      ctest_consumer(dir.path(), {"-R", "clean", "--timeout", "3", "--output-on-failure"},
                     {{"TMPDIR", tmp.path()}});
  EXPECT_NE(run.out.find("***Timeout"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(std::string(kClean) + ": vorn plugin-session-start (" + hook +
                         ") has not finished after 2 s"),
            std::string::npos)
      << run.out;
}

struct ReportSetting {
  const char* label;
  std::string format;     // GTEST_OUTPUT's
  std::string path;       // and its path, in the project's folder
  std::string folder;     // where the reports land, in it
  std::string before;     // what comes before each test's name
  std::string extension;  // and after it
};

void PrintTo(const ReportSetting& row, std::ostream* os) { *os << row.label; }

class CaseReports : public ::testing::TestWithParam<ReportSetting> {};

// A GTEST_OUTPUT set for the ctest run gives each case's test a report of
// its own, named after the test, in the folder given or beside the file
// given, none overwritten or lost however many run at once, whatever the
// tests' names hold (two prefixes that differ in a letter that is not
// ASCII, a folder's separator); a failing case's report holds the rule it
// broke.
TEST_P(CaseReports, GiveEachTestAReportOfItsOwn) {
  const ReportSetting& row = GetParam();
  ScratchDir dir;
  const std::string hook = write_canned_hook(dir, CannedOutput{"", "", 0});
  const std::vector<std::string> prefixes{"r\xC3\xBC/", "r\xC3\xB6/"};
  std::string calls;
  for (const std::string& prefix : prefixes)
    calls += "auto_pick_integration_add_tests(HOOK [==[" + hook + "]==] NAME_PREFIX [==[" + prefix +
             "]==])\n";
  write_consumer(dir.path(), AUTO_PICK_SUITE_EXE, "", calls);
  ProgramRun configure = configure_consumer(dir.path());
  ASSERT_TRUE(configure.status.success()) << configure.out << configure.err;
  const std::string output = row.path.empty() ? row.format : row.format + ":" + (dir / row.path);
  ProgramRun run = ctest_consumer(dir.path(), {"-j8"}, {{"GTEST_OUTPUT", output}});
  EXPECT_NE(run.out.find("75% tests passed, 2 tests failed out of 8"), std::string::npos)
      << run.out;
  const std::string folder = dir / row.folder;
  std::vector<std::string> expected;
  for (const std::string& prefix : {std::string("r%C3%BC%2F"), std::string("r%C3%B6%2F")})
    for (const std::string& name : case_names())
      expected.push_back(row.before + prefix + name + row.extension);
  std::vector<std::string> written;
  for (const std::string& entry : list_dir(folder))
    if (entry.ends_with(row.extension)) written.push_back(entry);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(written, expected) << output;
  const std::string failed = read_file(
      folder + "/" + row.before + "r%C3%BC%2Femits_auto_pick_on_clean_startup" + row.extension);
  EXPECT_NE(failed.find("expected stdout to contain a hookSpecificOutput line with"),
            std::string::npos)
      << failed;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CaseReports,
    ::testing::Values(
        ReportSetting{"in_a_folder", "xml", "in-folder/", "in-folder", "", ".xml"},
        ReportSetting{"beside_a_file", "json", "beside/report.json", "beside", "report-", ".json"},
        ReportSetting{"the_default_xml", "xml", "", "build", "test_detail-", ".xml"},
        ReportSetting{"the_default_json", "json", "", "build", "test_detail-", ".json"}),
    [](const auto& row) { return std::string(row.param.label); });

// The command at the end of a failing case's output under ctest, run from
// anywhere, runs its hook again as the case ran it: the same output.
// Every report ctest keeps holds it, the run that follows replaces it, and
// nothing in the output reads as an error of the build.
TEST(CaseReproduce, EndsAFailingCasesOutputWithTheCommandThatRunsItsHookAgain) {
  ScratchDir dir;
  const std::string hook = write_canned_hook(dir, CannedOutput{"hello\n", "grumble\n", 0});
  write_consumer(dir.path(), AUTO_PICK_SUITE_EXE, "",
                 "auto_pick_integration_add_tests(HOOK [==[" + hook + "]==])");
  ProgramRun configure = configure_consumer(dir.path());
  ASSERT_TRUE(configure.status.success()) << configure.out << configure.err;
  ProgramRun run = ctest_consumer(
      dir.path(), {"-T", "Test", "--output-on-failure", "--output-junit", dir / "junit.xml"},
      {{"BUILD_TARGET_LAUNCHER", std::nullopt}});
  EXPECT_NE(run.out.find("75% tests passed, 1 tests failed out of 4"), std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("CMake Error"), std::string::npos) << run.out;
  const std::string script = dir / ("build/" + std::string(kClean) + ".reproduce.sh");
  const std::string command = "sh '" + script + "'";
  EXPECT_NE(run.out.find(std::string(kClean) + ": to run its hook again as the case ran it:\n" +
                         command + "\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(read_file(dir / "junit.xml").find(command), std::string::npos);
  EXPECT_NE(test_xml(dir / "build").find(command), std::string::npos);

  ScratchDir elsewhere;
  ProgramRun again = run_program("/bin/sh", {"-c", "cd '" + elsewhere.path() + "' && " + command});
  EXPECT_EQ(again.out, "hello\n");
  EXPECT_EQ(again.err, "grumble\n");
  EXPECT_TRUE(again.status.success());

  // The hook mended for the clean startup, which now passes.
  write_file(dir / "canned-stdout",
             "{\"hookSpecificOutput\":{\"hookEventName\":\"SessionStart\","
             "\"c\":\"<zem-live-auto-pick>\"}}\n");
  ProgramRun passed =
      ctest_consumer(dir.path(), {"-R", "clean"}, {{"BUILD_TARGET_LAUNCHER", std::nullopt}});
  EXPECT_NE(passed.out.find("100% tests passed, 0 tests failed out of 1"), std::string::npos)
      << passed.out;
  EXPECT_FALSE(entry_exists(script));
}

// A launcher whose path holds a "[" reaches the suite whole, and the hook
// after it too: in a CMake list it would have taken what follows along.
TEST(CaseLauncher, NamedWithABracketLeavesTheHookAsGiven) {
  ScratchDir dir;
  create_directories(dir / "l[x");
  const std::string launcher = write_script(dir / "l[x/run", "exec \"$@\"");
  write_consumer(dir.path(), AUTO_PICK_SUITE_EXE, "",
                 "auto_pick_integration_add_tests(HOOK [==[" AUTO_PICK_VORN_EXE
                 "]==] LAUNCHER [==[" +
                     launcher + "]==])");
  ProgramRun configure = configure_consumer(dir.path());
  ASSERT_TRUE(configure.status.success()) << configure.out << configure.err;
  ProgramRun run = ctest_consumer(dir.path(), {"--output-on-failure"});
  EXPECT_NE(run.out.find("100% tests passed, 0 tests failed out of 4"), std::string::npos)
      << run.out;
}

// A suite that was never built is named, with the command that builds it.
TEST(SuiteNotBuilt, IsNamedWithTheCommandThatBuildsIt) {
  ScratchDir dir;
  write_file(dir / "vorn.cpp", read_file(AUTO_PICK_SOURCE_DIR "/tests/consumers/parent/vorn.cpp"));
  write_file(dir / "CMakeLists.txt",
             "cmake_minimum_required(VERSION 3.25)\n"
             "project(parent CXX)\n"
             "enable_testing()\n"
             "add_executable(vorn vorn.cpp)\n"
             "add_subdirectory([==[" AUTO_PICK_SOURCE_DIR
             "]==] suite)\n"
             "auto_pick_integration_add_tests(HOOK vorn)\n");
  ProgramRun configure = configure_consumer(dir.path());
  ASSERT_TRUE(configure.status.success()) << configure.out << configure.err;
  ProgramRun build = build_consumer(dir.path(), {"--target", "vorn"});
  ASSERT_TRUE(build.status.success()) << build.out << build.err;
  ProgramRun run = ctest_consumer(dir.path(), {"--output-on-failure"});
  EXPECT_NE(run.out.find("0% tests passed, 4 tests failed out of 4"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(std::string(kClean) + ": the suite's program is not built: " +
                         (dir / "build/suite/bin/auto_pick_integration") +
                         " is not there; build it: cmake --build " + (dir / "build") +
                         " --target auto_pick_integration\n"),
            std::string::npos)
      << run.out;
}

}  // namespace
}  // namespace autopick
