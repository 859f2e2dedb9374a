// What only Windows has: command-line quoting, batch files, the environment
// block, inherited handles, the home's access list and link-safe removal.
// Each child is tests/helpers/windows_child.cc, which reports what it got.

#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "suite/platform/command_line.h"
#include "suite/platform/environment.h"
#include "suite/platform/file_descriptor.h"
#include "suite/platform/filesystem.h"
#include "suite/platform/subprocess.h"
#include "suite/platform/windows_text.h"
#include "suite/support/hook_command.h"
#include "suite/support/run_hook.h"
#include "suite/support/temp_home.h"
#include "suite/support/zem_home_guard.h"
#include "tests/helpers/canned_hook.h"
#include "tests/helpers/scoped_cwd.h"
#include "tests/helpers/scoped_env.h"
#include "tests/helpers/scratch.h"

namespace autopick {
namespace {

using testing_support::ProgramRun;
using testing_support::run_program;
using testing_support::ScopedEnv;
using testing_support::ScratchDir;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The child's environment block, entry by entry, after `edits`.
std::vector<std::string> child_environment(std::vector<EnvEdit> edits = {}) {
  ProgramRun run = run_program(AUTO_PICK_WINDOWS_CHILD_EXE, {"env"}, std::move(edits));
  EXPECT_TRUE(run.status.success()) << run.err;
  return lines_of(run.out);
}

bool running_under_wine() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A path with a blank, "&" and "%", which cmd.exe would take apart.
std::string awkward_dir(const ScratchDir& scratch) {
  const std::string dir = scratch / "with blank & 100%";
  create_directories(dir);
  return dir;
}

TEST(WindowsCommandLine, EveryArgumentArrivesWholeFromAnAwkwardPath) {
  ScratchDir scratch;
  const std::string child = join_path(awkward_dir(scratch), "child.exe");
  std::filesystem::copy_file(AUTO_PICK_WINDOWS_CHILD_EXE, child);
  const std::vector<std::string> args{"a b",      "",     "x\"y",     "C:\\dir with blank\\",
                                      "tail\\\\", "\\\"", "50%&more", "\xc3\xa9\t!"};
  std::vector<std::string> argv{"argv"};
  argv.insert(argv.end(), args.begin(), args.end());
  ProgramRun run = run_program(child, argv);
  ASSERT_TRUE(run.status.success()) << run.err;
  EXPECT_EQ(lines_of(run.out), args);
}

struct BatchName {
  const char* name;
  const char* file;    // the batch file on disk
  const char* called;  // the name the suite is given for it
  bool as_launcher;    // given as BUILD_TARGET_LAUNCHER rather than as the hook
};

class WindowsBatchFiles : public ::testing::TestWithParam<BatchName> {};

// Windows drops trailing dots and blanks and reads "::$DATA" as the file's
// own contents, so each name below starts the batch file beside it.
TEST_P(WindowsBatchFiles, AreRefusedAndNeverRun) {
  ScratchDir scratch;
  // cmd.exe would take a hook's path apart at "&" and "%"; a launcher's
  // path is split at blanks, so it stands in a plain folder.
  const std::string dir = GetParam().as_launcher ? scratch.path() : awkward_dir(scratch);
  const std::string marker = join_path(dir, "ran");
  write_file(join_path(dir, GetParam().file), "echo ran > \"" + marker + "\"\r\n");
  const std::string called = join_path(dir, GetParam().called);
  std::vector<EnvEdit> edits;
  std::string hook = called;
  if (GetParam().as_launcher) {
    edits.push_back({"BUILD_TARGET_LAUNCHER", called});
    hook = AUTO_PICK_VORN_EXE;
  }
  ProgramRun run = testing_support::run_suite_case(hook, "emits_auto_pick_on_clean_startup", edits);
  EXPECT_FALSE(run.status.success());
  EXPECT_FALSE(entry_exists(marker)) << "the batch file ran";
  if (running_under_wine() && std::string_view(GetParam().called).find("::") != std::string::npos) {
    // Wine opens no named stream, so the case fails at the lookup instead;
    // only Windows itself shows the refusal for these names.
    EXPECT_NE(run.out.find("File not found (error 2)"), std::string::npos) << run.out;
    return;
  }
  if (GetParam().as_launcher && std::string_view(GetParam().called).ends_with(' ')) {
    // The launcher setting is split at its blanks, so this one is refused
    // before the name is judged.
    EXPECT_NE(run.out.find("BUILD_TARGET_LAUNCHER ends in a blank"), std::string::npos) << run.out;
    return;
  }
  EXPECT_NE(run.out.find("failed to run vorn plugin-session-start: refusing to start a batch "
                         "file, which cmd.exe would read by rules of its own: '"),
            std::string::npos)
      << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowsBatchFiles,
    ::testing::Values(BatchName{"hook_bat", "vorn.bat", "vorn.bat", false},
                      BatchName{"hook_upper_case", "VORN.BAT", "VORN.BAT", false},
                      BatchName{"hook_cmd", "vorn.cmd", "vorn.cmd", false},
                      BatchName{"hook_trailing_dot", "x.bat", "x.bat.", false},
                      BatchName{"hook_trailing_blank", "x.bat", "x.bat ", false},
                      BatchName{"hook_dots_and_blanks", "x.bat", "x.BAT. .", false},
                      BatchName{"hook_data_stream", "x.cmd", "x.cmd::$DATA", false},
                      BatchName{"launcher_bat", "x.bat", "x.bat", true},
                      BatchName{"launcher_trailing_dot", "x.bat", "x.bat.", true},
                      BatchName{"launcher_trailing_blank", "x.bat", "x.bat ", true},
                      BatchName{"launcher_dots_and_blanks", "x.bat", "x.BAT. .", true},
                      BatchName{"launcher_data_stream", "x.cmd", "x.cmd::$DATA", true}),
    [](const ::testing::TestParamInfo<BatchName>& row) { return row.param.name; });

// "\\.\NAME" and "\\?\NAME" are roots that run to the end of the path.
// Wine looks such a name up in its prefix's dosdevices folder, and on
// Windows any user can point one at a file (DefineDosDeviceW).
class WindowsBatchFilesBehindARoot : public ::testing::TestWithParam<BatchName> {};

TEST_P(WindowsBatchFilesBehindARoot, AreRefusedAndNeverRun) {
  const std::optional<std::string> prefix = get_env("WINEPREFIX");
  if (!prefix) GTEST_SKIP() << "the name is put in wine's dosdevices folder";
  ScratchDir scratch;
  const std::string marker = scratch / "ran";
  const std::string devices = "Z:" + *prefix + "\\dosdevices";
  // Unique, since tests of other rows run at the same time.
  const std::string file =
      "ap" + std::string(last_component(scratch.path())).substr(15) + GetParam().file;
  const std::string batch = join_path(devices, file);
  write_file(batch, "echo ran > \"" + marker + "\"\r\n");
  const std::string called = GetParam().called + file;
  std::vector<EnvEdit> edits;
  std::string hook = called;
  if (GetParam().as_launcher) {
    edits.push_back({"BUILD_TARGET_LAUNCHER", called + " x&echo>" + (scratch / "injected")});
    hook = AUTO_PICK_VORN_EXE;
  }
  ProgramRun run = testing_support::run_suite_case(hook, "emits_auto_pick_on_clean_startup", edits);
  ::DeleteFileW(wide(batch).c_str());
  EXPECT_FALSE(run.status.success());
  EXPECT_FALSE(entry_exists(marker)) << "the batch file ran";
  EXPECT_FALSE(entry_exists(scratch / "injected")) << "cmd.exe ran what followed the \"&\"";
  EXPECT_NE(run.out.find("refusing to start a batch file"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Table, WindowsBatchFilesBehindARoot,
                         ::testing::Values(BatchName{"device_hook", ".bat", "\\\\.\\", false},
                                           BatchName{"verbatim_hook", ".cmd", "\\\\?\\", false},
                                           BatchName{"device_launcher", ".bat", "\\\\.\\", true},
                                           BatchName{"verbatim_launcher", ".bat", "\\\\?\\", true}),
                         [](const ::testing::TestParamInfo<BatchName>& row) {
                           return row.param.name;
                         });

// The lookup stops such a hook before; a start is refused all the same.
TEST(WindowsStart, OfAPathThatNamesNoFileAfterItsRootIsRefused) {
  for (const char* program :
       {"\\\\.\\", "\\\\?\\C:", "C:\\", "\\\\.\\vorn.exe", "\\\\server\\share", "C:\\h\\..."}) {
    try {
      spawn_piped({program}, environment_entries(), false);
      ADD_FAILURE() << program << " was started";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), "refusing to start '" + std::string(program) +
                                           "', which names no file after its root");
    }
  }
}

TEST(WindowsStart, OfAFileThatIsNoProgramSaysSo) {
  ScratchDir dir;
  write_file(dir / "vorn.exe", "this is no program\r\n");
  ProgramRun run =
      testing_support::run_suite_case(dir / "vorn.exe", "emits_auto_pick_on_clean_startup");
  EXPECT_FALSE(run.status.success());
  EXPECT_NE(run.out.find("failed to run vorn plugin-session-start: CreateProcessW "),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(" (the file exists, but is no program Windows can start: a script "
                         "needs its interpreter as the launcher)"),
            std::string::npos)
      << run.out;
}

// cmd cannot hand a program exact bytes on standard input, so a Windows
// report carries no sh script to run a failed case's hook again, though
// every case ran its hook and failed.
TEST(WindowsReport, OfFailingCasesCarriesNoShScript) {
  ScratchDir dir;
  const std::string hook =
      testing_support::write_canned_hook(dir, {"<zem-live-auto-pick>\n", "", 1});
  ProgramRun run =
      testing_support::run_suite_case(hook, "", {}, {"--gtest_output=xml:" + (dir / "report.xml")});
  EXPECT_FALSE(run.status.success());
  const std::string report = testing_support::read_file(dir / "report.xml");
  std::size_t failures = 0;
  for (std::size_t at = report.find("<failure "); at != std::string::npos;
       at = report.find("<failure ", at + 1))
    ++failures;
  EXPECT_EQ(failures, 4u) << report;
  EXPECT_EQ(report.find("reproduce"), std::string::npos) << report;
}

TEST(WindowsLauncher, ThatIsEmptySaysSo) {
  ProgramRun run = testing_support::run_suite_case(
      AUTO_PICK_VORN_EXE, "emits_auto_pick_on_clean_startup", {{"BUILD_TARGET_LAUNCHER", ""}});
  EXPECT_FALSE(run.status.success());
  EXPECT_NE(run.out.find("failed to run vorn plugin-session-start: BUILD_TARGET_LAUNCHER is set, "
                         "but its first word is empty, so it names no launcher"),
            std::string::npos)
      << run.out;
}

struct MissingLauncher {
  const char* name;
  const char* setting;  // BUILD_TARGET_LAUNCHER
  const char* shown;    // how the start failure names it
};

class WindowsLauncherNotFound : public ::testing::TestWithParam<MissingLauncher> {};

// The name is shown on the message's one line, its control characters
// made visible.
TEST_P(WindowsLauncherNotFound, FailsWithTheStartMessage) {
  ProgramRun run =
      testing_support::run_suite_case(AUTO_PICK_VORN_EXE, "emits_auto_pick_on_clean_startup",
                                      {{"BUILD_TARGET_LAUNCHER", GetParam().setting}});
  EXPECT_FALSE(run.status.success());
  EXPECT_NE(run.out.find("failed to run vorn plugin-session-start: SearchPathW " +
                         std::string(GetParam().shown) + ": "),
            std::string::npos)
      << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowsLauncherNotFound,
    ::testing::Values(
        MissingLauncher{"plain", "no-such-launcher", "no-such-launcher"},
        MissingLauncher{"holding_a_newline", "no-such\nlauncher", "no-such\\x0Alauncher"},
        MissingLauncher{"holding_a_tab", "no-such\tlauncher", "no-such\\x09launcher"}),
    [](const ::testing::TestParamInfo<MissingLauncher>& row) { return row.param.name; });

// Where a launcher named by BUILD_TARGET_LAUNCHER may stand. The deep
// folder, whose path is over 260 characters long, comes first in PATH.
enum Place { kBesideTheSuite = 1, kWorkingDirectory = 2, kInPath = 4, kDeepDown = 8 };

struct LauncherPlaces {
  const char* name;
  int places;         // where copies of the pass-through launcher stand
  const char* named;  // the setting
  Place expected;     // the copy that must run
};

class WindowsLauncherFound : public ::testing::TestWithParam<LauncherPlaces> {};

// The launcher the suite starts is the one Windows' own search would: the
// suite's folder, the working directory, the system folders, then PATH,
// with ".exe" added to a bare name. Every copy marks that it ran, so a
// copy found in the wrong place shows. A search that never ends on a long
// path is caught by the test's time limit.
TEST_P(WindowsLauncherFound, IsTheOneWindowsWouldStart) {
  ScratchDir suite_dir;
  ScratchDir cwd;
  ScratchDir path_dir;
  ScratchDir tmp;
  std::string deep = path_dir / "deep";
  for (int level = 0; level < 12; ++level) deep = join_path(deep, "a-folder-of-twenty-c");
  ASSERT_GT(deep.size(), 260u);
  create_directories("\\\\?\\" + deep);
  const std::string suite = suite_dir / "auto_pick_integration.exe";
  std::filesystem::copy_file(AUTO_PICK_SUITE_EXE, suite);
  const std::vector<std::pair<Place, std::string>> places{{kBesideTheSuite, suite_dir.path()},
                                                          {kWorkingDirectory, cwd.path()},
                                                          {kInPath, path_dir.path()},
                                                          {kDeepDown, deep}};
  for (const auto& [place, dir] : places)
    if (GetParam().places & place) {
      ASSERT_TRUE(::CopyFileW(wide(AUTO_PICK_LAUNCHER_EXE).c_str(),
                              wide("\\\\?\\" + join_path(dir, "acc4lnch.exe")).c_str(), TRUE));
    }
  testing_support::ScopedCwd in(cwd.path());
  ProgramRun run =
      run_program(suite, {"--gtest_filter=auto_pick_integration.emits_auto_pick_on_clean_startup"},
                  {{"BUILD_EXE_vorn", AUTO_PICK_VORN_EXE},
                   {"BUILD_TARGET_LAUNCHER", GetParam().named},
                   {"PATH", deep + ";" + path_dir.path() + ";" + get_env("PATH").value_or("")},
                   {"NoDefaultCurrentDirectoryInExePath", std::nullopt},
                   {"TMP", tmp.path()},
                   {"TEMP", tmp.path()}});
  if (GetParam().expected == kDeepDown && !run.status.success()) {
    // Wine starts no program by a path over MAX_PATH, and says so: the
    // search ended, on the copy it had to choose, or another would run.
    EXPECT_NE(run.out.find("failed to run vorn plugin-session-start: CreateProcessW acc4lnch: "),
              std::string::npos)
        << run.out;
    EXPECT_FALSE(entry_exists(path_dir / "acc4lnch.exe.ran"));
    return;
  }
  EXPECT_TRUE(run.status.success()) << run.out;
  for (const auto& [place, dir] : places)
    EXPECT_EQ(entry_exists("\\\\?\\" + join_path(dir, "acc4lnch.exe.ran")),
              place == GetParam().expected)
        << dir;
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowsLauncherFound,
    ::testing::Values(
        LauncherPlaces{"beside_the_suite", kBesideTheSuite | kWorkingDirectory | kInPath,
                       "acc4lnch.exe", kBesideTheSuite},
        LauncherPlaces{"in_the_working_directory", kWorkingDirectory | kInPath, "acc4lnch.exe",
                       kWorkingDirectory},
        LauncherPlaces{"in_path_only", kInPath, "acc4lnch.exe", kInPath},
        LauncherPlaces{"named_without_exe", kInPath, "acc4lnch", kInPath},
        LauncherPlaces{"beside_the_suite_and_in_path", kBesideTheSuite | kInPath, "acc4lnch",
                       kBesideTheSuite},
        LauncherPlaces{"in_a_folder_of_a_long_path", kDeepDown | kInPath, "acc4lnch", kDeepDown}),
    [](const ::testing::TestParamInfo<LauncherPlaces>& row) { return row.param.name; });

struct CurrentDirectorySearch {
  const char* name;
  bool no_current_directory;  // NoDefaultCurrentDirectoryInExePath set
};

class WindowsLauncherSearch : public ::testing::TestWithParam<CurrentDirectorySearch> {};

// A launcher named without a folder is looked for in the working directory
// only where Windows' own search would look there.
TEST_P(WindowsLauncherSearch, TakesTheWorkingDirectoryOnlyWhenWindowsWould) {
  ScratchDir cwd;
  ScratchDir path_dir;
  std::filesystem::copy_file(AUTO_PICK_LAUNCHER_EXE, cwd / "acc4lnch.exe");
  std::filesystem::copy_file(AUTO_PICK_LAUNCHER_EXE, path_dir / "acc4lnch.exe");
  testing_support::ScopedCwd in(cwd.path());
  std::vector<EnvEdit> edits{{"BUILD_TARGET_LAUNCHER", "acc4lnch"},
                             {"PATH", path_dir.path() + ";" + get_env("PATH").value_or("")},
                             {"NoDefaultCurrentDirectoryInExePath", std::nullopt}};
  if (GetParam().no_current_directory) edits.push_back({"NoDefaultCurrentDirectoryInExePath", "1"});
  ProgramRun run = testing_support::run_suite_case(AUTO_PICK_VORN_EXE,
                                                   "emits_auto_pick_on_clean_startup", edits);
  EXPECT_TRUE(run.status.success()) << run.out;
  EXPECT_EQ(entry_exists(cwd / "acc4lnch.exe.ran"), !GetParam().no_current_directory);
  EXPECT_EQ(entry_exists(path_dir / "acc4lnch.exe.ran"), GetParam().no_current_directory);
}

INSTANTIATE_TEST_SUITE_P(Table, WindowsLauncherSearch,
                         ::testing::Values(CurrentDirectorySearch{"working_directory", false},
                                           CurrentDirectorySearch{"no_working_directory", true}),
                         [](const ::testing::TestParamInfo<CurrentDirectorySearch>& row) {
                           return row.param.name;
                         });

struct TempRoot {
  const char* name;
  const char* prefix;  // put before the drive path of a scratch folder
};

class WindowsTempRoots : public ::testing::TestWithParam<TempRoot> {};

// A root ("\\?\", "\\.\", a drive) is no folder to create; only the
// folders after it are.
TEST_P(WindowsTempRoots, CarryTheFixtureAndTheClearCase) {
  ScratchDir scratch;
  std::string root = GetParam().prefix + scratch.path();
  if (std::string_view(GetParam().name) == "forward_slashes")
    std::replace(root.begin(), root.end(), '\\', '/');
  create_directories(join_path(root, "vornery\\a\\b"));
  EXPECT_TRUE(entry_exists(scratch / "vornery\\a\\b"));

  const std::string temp = join_path(root, "temp");
  create_directories(temp);
  ProgramRun run = testing_support::run_suite_case(AUTO_PICK_VORN_EXE,
                                                   "coexists_with_morvane_reorientation_on_clear",
                                                   testing_support::temp_dir_edits(temp));
  EXPECT_TRUE(run.status.success()) << run.out;
  EXPECT_EQ(testing_support::list_dir(scratch / "temp"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Table, WindowsTempRoots,
                         ::testing::Values(TempRoot{"drive", ""}, TempRoot{"verbatim", "\\\\?\\"},
                                           TempRoot{"device", "\\\\.\\"},
                                           TempRoot{"forward_slashes", ""}),
                         [](const ::testing::TestParamInfo<TempRoot>& row) {
                           return row.param.name;
                         });

struct PathRow {
  const char* path;
  const char* parent;
  const char* last;
};

class WindowsPaths : public ::testing::TestWithParam<PathRow> {};

// Both separators split a path; the root stays with the parent.
TEST_P(WindowsPaths, SplitAtEitherSeparator) {
  EXPECT_EQ(parent_path(GetParam().path), GetParam().parent);
  EXPECT_EQ(last_component(GetParam().path), GetParam().last);
}

INSTANTIATE_TEST_SUITE_P(Rows, WindowsPaths,
                         ::testing::Values(PathRow{"C:\\bin\\vorn.exe", "C:\\bin", "vorn.exe"},
                                           PathRow{"C:/bin/vorn.exe", "C:/bin", "vorn.exe"},
                                           PathRow{"C:\\bin/deps\\x", "C:\\bin/deps", "x"},
                                           PathRow{"C:\\vorn.exe", "C:", "vorn.exe"},
                                           PathRow{"\\\\?\\C:\\bin\\vorn.exe", "\\\\?\\C:\\bin",
                                                   "vorn.exe"},
                                           PathRow{"vorn.exe", "", "vorn.exe"}));

TEST(WindowsPaths, JoinWithOneBackslash) {
  EXPECT_EQ(join_path("C:\\bin", "vorn.exe"), "C:\\bin\\vorn.exe");
  EXPECT_EQ(join_path("C:\\bin\\", "vorn.exe"), "C:\\bin\\vorn.exe");
  EXPECT_EQ(join_path("C:/bin/", "vorn.exe"), "C:/bin/vorn.exe");
  EXPECT_EQ(join_path("\\\\?\\C:\\", "x"), "\\\\?\\C:\\x");
  EXPECT_TRUE(has_directory_part("C:vorn.exe"));
  EXPECT_FALSE(has_directory_part("vorn.exe"));
}

// A bare announced name means the file in the working directory, exactly:
// never the one beside the suite, nor one in PATH, nor "vorn.exe" for
// "vorn", as CreateProcessW's own search would take them.
TEST(WindowsSuiteRunsTheCheckedFile, NeverAVornFoundBySearching) {
  const testing_support::CannedOutput decoy{"<zem-live-auto-pick>\n", "", 0};
  ScratchDir suite_dir;
  testing_support::write_canned_hook(suite_dir, decoy);
  const std::string suite = suite_dir / "auto_pick_integration.exe";
  std::filesystem::copy_file(AUTO_PICK_SUITE_EXE, suite);
  ScratchDir path_dir;
  testing_support::write_canned_hook(path_dir, decoy);
  ScratchDir cwd;
  testing_support::write_canned_hook(cwd, decoy);
  std::filesystem::copy_file(AUTO_PICK_VORN_EXE, cwd / "vorn");  // silent for a wrapper
  ScratchDir tmp;
  testing_support::ScopedCwd in(cwd.path());
  ProgramRun run =
      run_program(suite, {"--gtest_filter=auto_pick_integration.rejects_kethra_wrapper_agent_type"},
                  {{"BUILD_EXE_vorn", "vorn"},
                   {"BUILD_TARGET_LAUNCHER", std::nullopt},
                   {"PATH", path_dir.path() + ";" + get_env("PATH").value_or("")},
                   {"TMP", tmp.path()},
                   {"TEMP", tmp.path()}});
  EXPECT_TRUE(run.status.success()) << run.out;
}

TEST(WindowsEnvironment, NamesCompareWithoutRegardToCase) {
  // An inherited spelling of its own is still the variable the edits name.
  ScopedEnv inherited("Vorn_Handoff_Child", "7");
  std::vector<std::string> matching;
  for (const std::string& entry :
       child_environment({{"VORN_HANDOFF_CHILD", std::nullopt}, {"VORN_HANDOFF_CHILD", "1"}}))
    if (same_env_name(env_entry_name(entry), "vorn_handoff_child")) matching.push_back(entry);
  EXPECT_EQ(matching, std::vector<std::string>{"VORN_HANDOFF_CHILD=1"});
  EXPECT_EQ(find_env({"build_exe_VORN=C:\\v.exe"}, "BUILD_EXE_vorn"), "C:\\v.exe");
}

TEST(WindowsEnvironment, TheBlockIsSortedByNameWithoutRegardToCaseAndKeepsDriveEntries) {
  // Byte order would put "MIDDLE" before "beta". Wine moves some variables
  // of its own (WINEDATADIR, SystemDrive and the like) wherever it likes,
  // so only the order of the entries set here is compared.
  const std::vector<std::string> expected{"=X:=X:\\work", "Alpha=2", "beta=4", "MIDDLE=3",
                                          "zeta=1"};
  std::vector<std::string> entries = child_environment(
      {{"zeta", "1"}, {"Alpha", "2"}, {"MIDDLE", "3"}, {"=X:", "X:\\work"}, {"beta", "4"}});
  std::erase_if(entries, [&](const std::string& entry) {
    return std::find(expected.begin(), expected.end(), entry) == expected.end();
  });
  EXPECT_EQ(entries, expected);
}

TEST(WindowsEnvironment, AnUnpairedSurrogatePassesThroughAndCountsAsAbsent) {
  const std::string lone_high = "a\xed\xa0\x80";  // U+D800 with nothing after it
  ScopedEnv odd("AUTO_PICK_ODD", lone_high);
  const std::vector<std::string> entries = child_environment();
  EXPECT_NE(std::find(entries.begin(), entries.end(), "AUTO_PICK_ODD=" + lone_high), entries.end());

  ScopedEnv zem_home("ZEM_HOME", lone_high);
  { ZemHomeGuard guard("C:\\home"); }
  EXPECT_EQ(get_env("ZEM_HOME"), std::nullopt);
}

TEST(WindowsHandles, AChildInheritsOnlyItsThreePipes) {
  // An inherited handle keeps its value in the child, so a handle of ours
  // that leaked would be open there under the same number.
  SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
  HANDLE event = ::CreateEventW(&inheritable, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  FileDescriptor owned(event);
  ProgramRun run = run_program(AUTO_PICK_WINDOWS_CHILD_EXE,
                               {"handle", std::to_string(reinterpret_cast<std::uintptr_t>(event))});
  ASSERT_TRUE(run.status.success()) << run.err;
  EXPECT_EQ(run.out, "closed\n");
}

// The SID of the user running the test, as text.
std::string current_user_sid() {
  HANDLE token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  FileDescriptor owned(token);
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  wchar_t* text = nullptr;
  if (!::GetTokenInformation(token, TokenUser, user.data(), size, &size) ||
      !::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text))
    return {};
  std::string sid = narrow(text);
  ::LocalFree(text);
  return sid;
}

TEST(WindowsTempHome, GrantsEverythingToTheCurrentUserAndNothingToOthers) {
  TempHome home;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(
      ::GetNamedSecurityInfoW(wide(home.path()).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &dacl, nullptr, &descriptor),
      ERROR_SUCCESS);
  std::unique_ptr<void, decltype(&::LocalFree)> owned(descriptor, &::LocalFree);
  ASSERT_NE(dacl, nullptr);
  std::vector<std::string> granted;  // "SID:mask" of each entry that allows
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    ASSERT_TRUE(::GetAce(dacl, i, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    ASSERT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    wchar_t* sid = nullptr;
    ASSERT_TRUE(::ConvertSidToStringSidW(&allowed->SidStart, &sid));
    granted.push_back(narrow(sid) + ":" + std::to_string(allowed->Mask));
    ::LocalFree(sid);
  }
  const std::string user = current_user_sid() + ":" + std::to_string(FILE_ALL_ACCESS);
  if (running_under_wine()) {
    // Wine keeps no access lists: it shows one made from the Unix mode,
    // with SYSTEM always in it. What it can show is that nobody else is.
    EXPECT_EQ(granted,
              (std::vector<std::string>{"S-1-5-18:" + std::to_string(FILE_ALL_ACCESS), user}));
    return;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor, &control, &revision));
  EXPECT_TRUE(control & SE_DACL_PROTECTED) << "the home must not inherit its parent's entries";
  EXPECT_EQ(granted, std::vector<std::string>{user});
}

// Wine's way to a Unix path, null on Windows.
using UnixName = char*(CDECL*)(const wchar_t*);
UnixName wine_unix_name() {
  return reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
}

std::string unix_path(UnixName unix_name, const std::string& path) {
  char* name = unix_name(wide(path).c_str());
  std::string unix(name == nullptr ? "" : name);
  ::HeapFree(::GetProcessHeap(), 0, name);
  return unix;
}

// Runs a Unix program under wine, which starts it for what it is but
// cannot wait for it; `done` tells when it has had its effect, which may
// take a moment to show.
bool run_unix(const std::string& program, const std::vector<std::string>& args,
              const std::function<bool()>& done) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::wstring command = wide(quote_command_line(argv));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(wide("Z:" + program).c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &started))
    return false;
  ::WaitForSingleObject(started.hProcess, INFINITE);
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  for (int tries = 0; tries < 1000; ++tries) {
    if (done()) return true;
    ::Sleep(10);
  }
  return false;
}

// Makes `link` a symbolic link to `target`, a folder or a file. Wine's own
// call makes nothing, so under wine the link is a Unix one, made by ln.
bool make_link(const std::string& link, const std::string& target, bool to_folder) {
  const DWORD flags =
      (to_folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (::CreateSymbolicLinkW(wide(link).c_str(), wide(target).c_str(), flags) && entry_exists(link))
    return true;
  const UnixName unix_name = wine_unix_name();
  return unix_name != nullptr &&
         run_unix("/bin/ln", {"-s", unix_path(unix_name, target), unix_path(unix_name, link)},
                  [&] { return entry_exists(link); });
}

// Wine can remove no Unix link, so a home that held one goes the Unix way.
void remove_what_wine_left(const std::string& path) {
  if (const UnixName unix_name = wine_unix_name(); unix_name && entry_exists(path))
    run_unix("/bin/rm", {"-rf", unix_path(unix_name, path)}, [&] { return !entry_exists(path); });
}

TEST(WindowsTempHome, RemovalTakesReadOnlyFilesAndDirectories) {
  std::string path;
  {
    TempHome home;
    path = home.path();
    create_directories(join_path(path, "a\\b"));
    const std::string read_only = join_path(path, "a\\b\\read-only");
    write_file(read_only, "x");
    ASSERT_TRUE(::SetFileAttributesW(wide(read_only).c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(::SetFileAttributesW(wide(join_path(path, "a")).c_str(), FILE_ATTRIBUTE_READONLY));
  }
  EXPECT_FALSE(entry_exists(path));
}

struct LinkInHome {
  const char* name;
  const char* link;  // where in the home the link stands
  bool to_folder;    // a link to the outside folder, or to the file in it
};

class WindowsRemovalOfALink : public ::testing::TestWithParam<LinkInHome> {};

TEST_P(WindowsRemovalOfALink, LeavesItsTargetAlone) {
  ScratchDir outside;
  write_file(outside / "keep", "kept");
  std::string path;
  {
    TempHome home;
    path = home.path();
    const std::string link = join_path(path, GetParam().link);
    create_directories(std::string(parent_path(link)));
    if (!make_link(link, GetParam().to_folder ? outside.path() : outside / "keep",
                   GetParam().to_folder))
      GTEST_SKIP() << "this system can make no link here";
    if (!(::GetFileAttributesW(wide(link).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT)) {
      GTEST_SKIP() << "this system shows the link as its target (wine does so for a Unix link to "
                      "a file), so nothing can tell it from a file";
    }
    write_file(join_path(path, "file"), "x");
  }
  EXPECT_EQ(testing_support::read_file(outside / "keep"), "kept");
  EXPECT_EQ(testing_support::list_dir(outside.path()), std::vector<std::string>{"keep"});
  EXPECT_FALSE(entry_exists(join_path(path, "file")));
  remove_what_wine_left(path);
}

INSTANTIATE_TEST_SUITE_P(Table, WindowsRemovalOfALink,
                         ::testing::Values(LinkInHome{"folder_link_at_the_top", "link", true},
                                           LinkInHome{"folder_link_deep_down", "a\\b\\link", true},
                                           LinkInHome{"file_link", "a\\link", false}),
                         [](const ::testing::TestParamInfo<LinkInHome>& row) {
                           return row.param.name;
                         });

// A process the hook left behind may move the home away and put a link in
// its place before the case ends: to an outside folder (an empty one is
// what a removal of the link by name would take with it), or to an
// outside file, which under wine a handle on the link holds itself.
struct LinkTarget {
  const char* name;
  bool folder;
  bool holding_files;  // the folder; for a file, whether it is read-only
};

class WindowsHomeSwappedForALink : public ::testing::TestWithParam<LinkTarget> {};

TEST_P(WindowsHomeSwappedForALink, LeavesTheTargetWhole) {
  const LinkTarget& target = GetParam();
  ScratchDir outside;
  ScratchDir moved;
  const std::string file = outside / "keep";
  if (!target.folder || target.holding_files) {
    create_directories(outside / "sub");
    write_file(file, "kept");
    write_file(outside / "sub\\keep", "kept");
  }
  if (!target.folder && target.holding_files) {
    ASSERT_TRUE(::SetFileAttributesW(wide(file).c_str(), FILE_ATTRIBUTE_READONLY));
  }
  std::string path;
  {
    TempHome home;
    path = home.path();
    ASSERT_TRUE(::MoveFileExW(wide(path).c_str(), wide(moved / "home").c_str(), 0));
    if (!make_link(path, target.folder ? outside.path() : file, target.folder))
      GTEST_SKIP() << "this system can make no link here";
  }
  const std::vector<std::string> kept = target.folder && !target.holding_files
                                            ? std::vector<std::string>()
                                            : std::vector<std::string>{"keep", "sub"};
  EXPECT_TRUE(entry_exists(outside.path()));
  EXPECT_EQ(testing_support::list_dir(outside.path()), kept);
  if (!kept.empty()) {
    EXPECT_EQ(testing_support::read_file(file), "kept");
    EXPECT_EQ(testing_support::read_file(outside / "sub\\keep"), "kept");
  }
  if (!target.folder) {
    const DWORD attributes = ::GetFileAttributesW(wide(file).c_str());
    EXPECT_EQ((attributes & FILE_ATTRIBUTE_READONLY) != 0, target.holding_files);
    ::SetFileAttributesW(wide(file).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  if (!running_under_wine()) {
    EXPECT_FALSE(entry_exists(path)) << "the link stayed";
  }
  remove_what_wine_left(path);
}

INSTANTIATE_TEST_SUITE_P(Targets, WindowsHomeSwappedForALink,
                         ::testing::Values(LinkTarget{"holding_files", true, true},
                                           LinkTarget{"empty", true, false},
                                           LinkTarget{"a_file", false, false},
                                           LinkTarget{"a_read_only_file", false, true}),
                         [](const auto& row) { return std::string(row.param.name); });

// A file a process the hook left put where the home was goes as itself.
TEST(WindowsTempHome, RemovalOfAFilePutInTheHomesPlaceLeavesNothing) {
  ScratchDir moved;
  std::string path;
  {
    TempHome home;
    path = home.path();
    ASSERT_TRUE(::MoveFileExW(wide(path).c_str(), wide(moved / "home").c_str(), 0));
    write_file(path, "in its place");
  }
  EXPECT_FALSE(entry_exists(path));
  EXPECT_TRUE(entry_exists(moved / "home"));
}

// Under wine, a handle on a Unix link to a file holds the file itself, and
// deleting through it, or by the link's name, deletes that file; with a
// read-only file, clearing the flag for the deletion would reach it too.
// Such a link stays, and says so; the file keeps its contents and flags,
// and everything else of the home goes.
class WindowsUnixLinkToAFile : public ::testing::TestWithParam<bool> {};

TEST_P(WindowsUnixLinkToAFile, StaysAndLeavesItsTargetWhole) {
  const bool read_only = GetParam();
  if (wine_unix_name() == nullptr) GTEST_SKIP() << "a Unix link is wine's";
  ScratchDir outside;
  const std::string file = outside / "keep";
  write_file(file, "kept");
  if (read_only) {
    ASSERT_TRUE(::SetFileAttributesW(wide(file).c_str(), FILE_ATTRIBUTE_READONLY));
  }
  const MadeDirectory home = make_unique_directory(temp_root(), "auto-pick-test-");
  create_directories(join_path(home.path, "sub"));
  write_file(join_path(home.path, "sub\\file"), "x");
  write_file(join_path(home.path, "file"), "x");
  const std::string link = join_path(home.path, "sub\\link");
  ASSERT_TRUE(make_link(link, file, false));
  EXPECT_EQ(remove_tree(home.path, home.identity),
            link + ": it is a link, which the system follows to what it names");
  EXPECT_EQ(testing_support::read_file(file), "kept");
  const DWORD attributes = ::GetFileAttributesW(wide(file).c_str());
  EXPECT_EQ((attributes & FILE_ATTRIBUTE_READONLY) != 0, read_only);
  EXPECT_EQ(testing_support::list_dir(home.path), std::vector<std::string>{"sub"});
  EXPECT_EQ(testing_support::list_dir(join_path(home.path, "sub")),
            std::vector<std::string>{"link"});
  remove_what_wine_left(home.path);
  ::SetFileAttributesW(wide(file).c_str(), FILE_ATTRIBUTE_NORMAL);
}

INSTANTIATE_TEST_SUITE_P(Targets, WindowsUnixLinkToAFile, ::testing::Values(false, true),
                         [](const auto& row) {
                           return std::string(row.param ? "read_only" : "writable");
                         });

class WindowsTreeDeeperThanMaxPath : public ::testing::TestWithParam<bool> {};

// Twenty levels, past MAX_PATH and past the depth at which removal moves
// a folder up into the home. A file at the bottom goes with the rest; a
// Unix link there, which wine follows, stays, and is all the report names,
// where it now stands: the folders it kept are no entries of their own.
TEST_P(WindowsTreeDeeperThanMaxPath, GoesAllButALinkWineFollows) {
  const bool unix_link = GetParam();
  if (unix_link && wine_unix_name() == nullptr) GTEST_SKIP() << "a Unix link is wine's";
  ScratchDir outside;
  write_file(outside / "keep", "kept");
  const MadeDirectory home = make_unique_directory(temp_root(), "auto-pick-test-");
  std::string deep = "\\\\?\\" + home.path;
  for (int level = 0; level < 20; ++level) deep = join_path(deep, "a-folder-of-twenty-c");
  ASSERT_GT(deep.size(), 400u);
  create_directories(deep);
  if (!unix_link) {
    write_file(join_path(deep, "file"), "x");
    EXPECT_EQ(remove_tree(home.path, home.identity), "");
    EXPECT_FALSE(entry_exists(home.path));
    return;
  }
  ASSERT_TRUE(make_link(join_path(deep, "link"), outside / "keep", false));
  const std::string left = remove_tree(home.path, home.identity);
  const std::string why = ": it is a link, which the system follows to what it names";
  ASSERT_TRUE(left.starts_with(home.path + "\\") && left.ends_with("\\link" + why)) << left;
  EXPECT_TRUE(entry_exists("\\\\?\\" + left.substr(0, left.size() - why.size()))) << left;
  EXPECT_EQ(testing_support::list_dir(home.path).size(), 1u) << "one folder moved up, holding it";
  EXPECT_EQ(testing_support::read_file(outside / "keep"), "kept");
  remove_what_wine_left(home.path);
}

INSTANTIATE_TEST_SUITE_P(Bottoms, WindowsTreeDeeperThanMaxPath, ::testing::Bool(),
                         [](const auto& row) {
                           return std::string(row.param ? "a_unix_link" : "a_file");
                         });

struct LateLinks {
  const char* name;
  const char* work;   // the folder of thousands of files removal works through
  bool one_at_first;  // the first link was there before removal began
};

class WindowsUnixLinksMadeDuringRemoval : public ::testing::TestWithParam<LateLinks> {};

// Every entry that stays is counted, however late it came: here four Unix
// links to outside files two folders down, made by a process the hook left
// once removal has begun on the thousands of files of a folder, and before
// it is done with them. That folder is theirs, listed before they came, or
// one that removal reaches after it was done with theirs (folders go in
// the order of their names), which held the first link from the start.
TEST_P(WindowsUnixLinksMadeDuringRemoval, AreEachCountedInWhatStays) {
  const UnixName unix_name = wine_unix_name();
  if (unix_name == nullptr) GTEST_SKIP() << "a Unix link is wine's";
  ScratchDir outside;
  const MadeDirectory home = make_unique_directory(temp_root(), "auto-pick-test-");
  const std::string deep = join_path(home.path, "a\\b");
  const std::string work = join_path(home.path, GetParam().work);
  create_directories(deep);
  create_directories(work);
  constexpr int kFiles = 3000;
  for (int i = 0; i < kFiles; ++i) write_file(join_path(work, "f" + std::to_string(i)), "");
  std::string links;
  for (int i = 0; i < 4; ++i) {
    const std::string target = outside / ("keep" + std::to_string(i));
    write_file(target, "kept");
    const std::string link = join_path(deep, "link" + std::to_string(i));
    if (i == 0 && GetParam().one_at_first) {
      ASSERT_TRUE(make_link(link, target, false));
    } else {
      links +=
          "ln -s '" + unix_path(unix_name, target) + "' '" + unix_path(unix_name, link) + "'; ";
    }
  }
  // Once the links are made, the watcher writes how many of the files
  // removal had yet to go through.
  const std::string files_left = "ls '" + unix_path(unix_name, work) + "' | grep -c '^f'";
  const std::string made = unix_path(unix_name, outside / "made");
  const std::string watcher = "while [ $(" + files_left + ") -gt " + std::to_string(kFiles - 100) +
                              " ]; do :; done; " + links + files_left + " > '" + made +
                              ".part'; mv '" + made + ".part' '" + made + "'";
  ASSERT_TRUE(run_unix("/bin/sh", {"-c", watcher}, [] { return true; }));
  const std::string left = remove_tree(home.path, home.identity);
  for (int tries = 0; tries < 1000 && !entry_exists(outside / "made"); ++tries) ::Sleep(10);
  ASSERT_TRUE(entry_exists(outside / "made")) << "the links were not made";
  ASSERT_GT(std::stoi(testing_support::read_file(outside / "made")), 0)
      << "removal was done with the files before the links came";
  EXPECT_EQ(testing_support::list_dir(deep).size(), 4u);
  if (GetParam().one_at_first) {
    EXPECT_TRUE(left.starts_with(deep + "\\link0: it is a link, which the system follows to what "
                                        "it names"))
        << left;
  }
  EXPECT_TRUE(left.starts_with(deep + "\\link")) << left;
  EXPECT_TRUE(left.ends_with(" (and 3 more)")) << left;
  remove_what_wine_left(home.path);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(testing_support::read_file(outside / ("keep" + std::to_string(i))), "kept");
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowsUnixLinksMadeDuringRemoval,
    ::testing::Values(LateLinks{"into_the_folder_being_emptied", "a\\b", false},
                      LateLinks{"into_a_folder_already_done", "z-work", true}),
    [](const ::testing::TestParamInfo<LateLinks>& row) { return row.param.name; });

// A read-only flag belongs to the file, not to one of its names: removing
// a hard link that a hook made in its home to an outside file must leave
// that file read-only.
TEST(WindowsTempHome, RemovalOfAHardLinkLeavesTheOutsideFileReadOnly) {
  ScratchDir outside;
  const std::string file = outside / "read-only";
  write_file(file, "kept");
  ASSERT_TRUE(::SetFileAttributesW(wide(file).c_str(), FILE_ATTRIBUTE_READONLY));
  std::string path;
  {
    TempHome home;
    path = home.path();
    ASSERT_TRUE(
        ::CreateHardLinkW(wide(join_path(path, "link")).c_str(), wide(file).c_str(), nullptr));
  }
  EXPECT_FALSE(entry_exists(path));
  EXPECT_EQ(testing_support::read_file(file), "kept");
  const DWORD attributes = ::GetFileAttributesW(wide(file).c_str());
  EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY) << "the outside file was made writable";
  ::SetFileAttributesW(wide(file).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Listing a folder takes several rounds of 64 KiB once it holds more than
// about 500 entries.
TEST(WindowsTempHome, RemovalTakesAHomeOfThousandsOfFiles) {
  std::string path;
  {
    TempHome home;
    path = home.path();
    for (int i = 0; i < 3000; ++i)
      write_file(join_path(path, "file-with-a-name-of-some-length-" + std::to_string(i)), "");
  }
  EXPECT_FALSE(entry_exists(path));
}

// An empty target is the one that a removal which took the link for what
// it points at could delete.
TEST(WindowsTempHome, RemovalOfALinkToAnEmptyFolderLeavesTheFolder) {
  ScratchDir outside;
  const std::string empty = outside / "empty";
  create_directories(empty);
  std::string path;
  {
    TempHome home;
    path = home.path();
    if (!make_link(join_path(path, "link"), empty, true))
      GTEST_SKIP() << "this system can make no link here";
  }
  EXPECT_TRUE(entry_exists(empty));
  remove_what_wine_left(path);
}

// Starts `argv` with no pipes and does not wait for it.
FileDescriptor start_detached(const std::vector<std::string>& argv) {
  std::wstring command = wide(quote_command_line(argv));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(wide(argv[0]).c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &started))
    return FileDescriptor();
  ::CloseHandle(started.hThread);
  return FileDescriptor(started.hProcess);
}

// Each level must cost its own name: opening every entry by its whole path
// made removal quadratic in the depth (94 s for 800 levels under wine, so
// some ten minutes for these 2,000). The tree is made the Unix way, which
// costs wine no lookups, and removed in a child that is taken to hang after
// five minutes: a bound for a slow machine's disk, not a measure of speed.
TEST(WindowsTempHome, RemovesTwoThousandLevelsInOnePass) {
  const UnixName unix_name = wine_unix_name();
  if (unix_name == nullptr) GTEST_SKIP() << "the tree is made with wine's Unix mkdir";
  ScratchDir tmp;
  const std::string home = tmp / "home";
  std::string unix_deep = unix_path(unix_name, tmp.path()) + "/home";
  for (int level = 0; level < 2000; ++level) unix_deep += "/d";
  // Asking wine whether the deepest folder is there would take it longer
  // than the removal; a file beside the top says that mkdir is done.
  ASSERT_TRUE(run_unix("/bin/sh",
                       {"-c", "mkdir -p \"$0\" && : > \"$1\"", unix_deep,
                        unix_path(unix_name, tmp.path()) + "/made"},
                       [&] { return entry_exists(tmp / "made"); }));
  FileDescriptor child = start_detached({AUTO_PICK_WINDOWS_CHILD_EXE, "remove", home});
  ASSERT_TRUE(child.valid());
  const DWORD waited = ::WaitForSingleObject(child.get(), 300'000);
  if (waited != WAIT_OBJECT_0) ::TerminateProcess(child.get(), 1);
  EXPECT_EQ(waited, WAIT_OBJECT_0) << "removal took over five minutes";
  EXPECT_FALSE(entry_exists(home));
  remove_what_wine_left(home);
}

TEST(WindowsTempHome, RemovalHoldsEachFolderAgainstASwapForALink) {
  // A process still running (a hook's grandchild, say) renames a folder of
  // the home while its files are being removed and puts a link to an
  // outside folder in its place. Removal that reached the folder's
  // children by path again would then empty the outside folder's "inner".
  const UnixName unix_name = wine_unix_name();
  if (unix_name == nullptr)
    GTEST_SKIP() << "the racer makes its link with wine's Unix ln; on Windows it would need a "
                    "junction";
  ScratchDir outside;
  create_directories(outside / "inner");
  for (int i = 0; i < 20; ++i) write_file(join_path(outside / "inner", std::to_string(i)), "kept");
  std::string path;
  FileDescriptor racer;
  {
    TempHome home;
    path = home.path();
    const std::string swap = join_path(path, "swap");
    create_directories(join_path(swap, "inner"));
    // Enough files that removal is still under way when the racer acts.
    for (int i = 0; i < 5000; ++i) write_file(join_path(swap, "f" + std::to_string(i)), "");
    racer = start_detached({AUTO_PICK_WINDOWS_CHILD_EXE, "swap", swap, outside / "moved",
                            unix_path(unix_name, outside.path()), unix_path(unix_name, swap),
                            outside / "log"});
    ASSERT_TRUE(racer.valid());
    for (int tries = 0; tries < 1000 && !entry_exists(outside / "log"); ++tries) ::Sleep(10);
  }
  ASSERT_EQ(::WaitForSingleObject(racer.get(), 60'000), WAIT_OBJECT_0);
  const std::string outcome = testing_support::read_file(outside / "log");
  EXPECT_EQ(outcome, "refused") << "the racer renamed a folder that removal was working in";
  ::Sleep(200);  // a link the racer asked for shows a moment after it ended
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(testing_support::read_file(join_path(outside / "inner", std::to_string(i))), "kept")
        << i;
  remove_what_wine_left(path);
}

// A process the hook left waits until removal works through the files of
// work\, then puts something else where a folder listed beside it stood,
// before removal reaches it: a link to an outside folder, or that folder
// itself. Either must keep what it holds. Folders are taken in the order
// of their listing or in its reverse, so one stands on either side.
class WindowsFolderSwappedAfterItWasListed : public ::testing::TestWithParam<const char*> {};

TEST_P(WindowsFolderSwappedAfterItWasListed, KeepsWhatWasPutInItsPlace) {
  const std::string how = GetParam();
  const UnixName unix_name = wine_unix_name();
  if (unix_name == nullptr)
    GTEST_SKIP() << "the racer makes its link with wine's Unix ln; on Windows it would need a "
                    "junction";
  ScratchDir outside;
  ScratchDir moved;
  const std::string target = outside / "target";
  create_directories(target);
  for (int i = 0; i < 20; ++i) write_file(join_path(target, std::to_string(i)), "kept");
  std::string path;
  FileDescriptor racer;
  std::string now_at = target;  // where the outside folder ends up
  {
    TempHome home;
    path = home.path();
    const std::string work = join_path(path, "m-work");
    create_directories(work);
    for (int i = 0; i < 5000; ++i) write_file(join_path(work, "f" + std::to_string(i)), "");
    std::vector<std::string> argv{AUTO_PICK_WINDOWS_CHILD_EXE,
                                  "swap-later",
                                  how,
                                  work,
                                  moved.path(),
                                  how == "link" ? unix_path(unix_name, target) : target,
                                  outside / "log"};
    for (const char* name : {"a-late", "z-late"}) {
      const std::string late = join_path(path, name);
      create_directories(join_path(late, "inner"));
      write_file(join_path(late, "inner\\file"), "x");
      argv.insert(argv.end(), {late, unix_path(unix_name, late)});
    }
    racer = start_detached(argv);
    ASSERT_TRUE(racer.valid());
    for (int tries = 0; tries < 1000 && !entry_exists(outside / "log"); ++tries) ::Sleep(10);
  }
  ASSERT_EQ(::WaitForSingleObject(racer.get(), 60'000), WAIT_OBJECT_0);
  EXPECT_EQ(testing_support::read_file(outside / "log"), "swapped 1")
      << "the race was not run as planned";
  if (how == "move") {
    for (const char* name : {"a-late", "z-late"})
      if (entry_exists(join_path(path, name))) now_at = join_path(path, name);
    ASSERT_NE(now_at, target) << "the outside folder is nowhere in the home";
  }
  ::Sleep(200);  // a link the racer asked for shows a moment after it ended
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(testing_support::read_file(join_path(now_at, std::to_string(i))), "kept") << i;
  remove_what_wine_left(path);
}

INSTANTIATE_TEST_SUITE_P(Table, WindowsFolderSwappedAfterItWasListed,
                         ::testing::Values("link", "move"),
                         [](const auto& row) { return std::string(row.param); });

}  // namespace
}  // namespace autopick
