/*
 * Checks how the suite finds the program it runs as a hook, either from a BUILD_EXE_<name> entry
 * of an environment list or beside the suite's own path, and how BUILD_TARGET_LAUNCHER puts a
 * launcher in front of it. Table tests first build a scratch directory from a Layout and rewrite
 * the "@" and "$" markers of their texts with at(). They then call find_sibling with that
 * environment and a callback giving the suite's path. Success rows compare the chosen program;
 * failure rows compare the whole CaseFailure text. Further tests cover split_launcher, vorn_cmd's
 * environment edits and one run of the suite binary itself.
 */
#include "suite/support/sibling_lookup.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "suite/platform/environment.h"
#include "suite/platform/filesystem.h"
#include "suite/platform/paths.h"
#if defined(_WIN32)
#include "suite/platform/windows_error.h"
#endif
#include "suite/support/case_failure.h"
#include "suite/support/hook_command.h"
#include "tests/helpers/scoped_cwd.h"
#include "tests/helpers/scoped_env.h"
#include "tests/helpers/scratch.h"

namespace autopick {
namespace {

using testing_support::ProgramRun;
using testing_support::run_program;
#if !defined(_WIN32)
using testing_support::ScopedCwd;
#endif
using testing_support::ScopedEnv;
using testing_support::ScratchDir;
using testing_support::write_script;

// The lambda keeps its own copy of path and returns it on every call, so find_sibling gets a fixed
// answer for where the suite runs.
std::function<std::string()> suite_at(std::string path) {
  return [path] { return path; };
}

// Passed wherever BUILD_EXE_vorn alone must settle the lookup; a call records a nonfatal failure
// but still returns a path, so the lookup goes on and its own result is still checked.
const std::function<std::string()> kNotAsked = []() -> std::string {
  ADD_FAILURE() << "the suite's own path was looked up although vorn was announced";
  return "/nonexistent/suite";
};

// Returns the CaseFailure text of a lookup that must fail; when nothing is thrown it records a
// failure and returns an empty string, which then differs from any expected message.
std::string failure_message(const std::vector<std::string>& env,
                            const std::function<std::string()>& self_exe) {
  try {
    find_sibling("vorn", env, self_exe);
  } catch (const CaseFailure& failure) {
    return failure.what();
  }
  ADD_FAILURE() << "the lookup did not fail";
  return {};
}

TEST(SplitLauncher, SplitsAtEverySingleBlankKeepingEmptyPieces) {
  using V = std::vector<std::string>;
  EXPECT_EQ(split_launcher("valgrind"), V{"valgrind"});
  EXPECT_EQ(split_launcher("valgrind -q"), (V{"valgrind", "-q"}));
  // Only a single space splits: two in a row leave an empty piece between them, a leading or
  // trailing one leaves an empty piece at that end, and an empty text gives one empty piece rather
  // than none.
  EXPECT_EQ(split_launcher("a  b"), (V{"a", "", "b"}));
  EXPECT_EQ(split_launcher(" a "), (V{"", "a", ""}));
  EXPECT_EQ(split_launcher(""), V{""});
  // A tab is not a separator, so "a\tb" stays one word.
  EXPECT_EQ(split_launcher("a\tb"), V{"a\tb"});
}

// A directory laid out for one lookup. In a text, "@" stands for its path
// and "$" for the platform's executable suffix; after the "@", "/" is the
// platform's separator.
struct Layout {
  std::vector<std::string> files;
  std::vector<std::string> dirs;
  // The target is used as written, without at(), so it is taken relative to the link's own
  // directory.
  std::vector<std::pair<std::string, std::string>> links;  // link, target
};

// Every "$" is rewritten first, then only the first "@": each "/" from the "@" onward becomes the
// platform separator before the "@" is replaced, so the directory's own path is never touched.
// With suffix ".exe" and separator "\", "@/vorn$" becomes "@/vorn.exe", then "@\vorn.exe", then
// "<dir>\vorn.exe".
std::string at(const ScratchDir& dir, std::string text) {
  for (std::size_t mark; (mark = text.find('$')) != std::string::npos;)
    text.replace(mark, 1, executable_suffix());
  if (std::size_t mark = text.find('@'); mark != std::string::npos) {
    for (std::size_t slash = mark; (slash = text.find('/', slash)) != std::string::npos; ++slash)
      text[slash] = preferred_separator();
    text.replace(mark, 1, dir.path());
  }
  return text;
}

// Directories come first so that files and links can be placed inside them.
void lay_out(const ScratchDir& dir, const Layout& layout) {
  for (const std::string& d : layout.dirs) create_directories(dir / at(dir, d));
  for (const std::string& f : layout.files) write_file(dir / at(dir, f), "");
  for (const auto& [link, target] : layout.links) {
#if defined(_WIN32)
    // GTEST_SKIP returns only from lay_out, so each caller checks IsSkipped() afterwards and stops
    // there.
    GTEST_SKIP() << "wine makes no symbolic links";
#endif
    std::filesystem::create_symlink(target, dir / at(dir, link));
  }
}

// Applies at() to each entry; entries without markers, such as "PATH=/bin", pass through
// unchanged.
std::vector<std::string> env_at(const ScratchDir& dir, const std::vector<std::string>& env) {
  std::vector<std::string> entries;
  for (const std::string& entry : env) entries.push_back(at(dir, entry));
  return entries;
}

struct FoundRow {
  const char* label;
  Layout layout;
  std::vector<std::string> env;
  std::string suite;  // where the suite runs, under the directory; empty: must not be asked
  std::string found;
};

void PrintTo(const FoundRow& row, std::ostream* os) { *os << row.label; }

class FindSiblingFinds : public ::testing::TestWithParam<FoundRow> {};

TEST_P(FindSiblingFinds, ThePathOfThisLayout) {
  const FoundRow& row = GetParam();
  ScratchDir dir;
  lay_out(dir, row.layout);
  // Stops when lay_out skipped the case, for example a row that needs a link on Windows.
  if (IsSkipped()) return;
  SiblingProgram found = find_sibling("vorn", env_at(dir, row.env),
                                      row.suite.empty() ? kNotAsked : suite_at(dir / row.suite));
  EXPECT_EQ(found.program, at(dir, row.found));
  // With no launcher set, the program is the file itself: no leading arguments and no PATH search.
  EXPECT_TRUE(found.leading_args.empty());
  EXPECT_FALSE(found.search_path);
}

// "announced_path_first" also lays out a "vorn" that the lookup must ignore;
// "beside_the_parent_of_a_deps_folder" runs the suite from deps/suite and expects dir/vorn$;
// "a_link_to_a_regular_file" expects the link's own path, not the path of its target "real".
INSTANTIATE_TEST_SUITE_P(
    Table, FindSiblingFinds,
    ::testing::Values(FoundRow{"announced_path_first",
                               {{"announced", "vorn"}, {}, {}},
                               {"BUILD_EXE_vorn=@/announced"},
                               "",
                               "@/announced"},
                      FoundRow{"beside_the_suite", {{"vorn$"}, {}, {}}, {}, "suite", "@/vorn$"},
                      FoundRow{"beside_the_parent_of_a_deps_folder",
                               {{"vorn$"}, {"deps"}, {}},
                               {},
                               "deps/suite",
                               "@/vorn$"},
                      FoundRow{"a_link_to_a_regular_file",
                               {{"real"}, {}, {{"vorn$", "real"}}},
                               {},
                               "suite",
                               "@/vorn$"}),
    [](const auto& row) { return std::string(row.param.label); });

struct FailureRow {
  const char* label;
  Layout layout;
  std::vector<std::string> env;
  std::string message;          // whole; "%" stands for the description of a missing file
  // The suite path is never created; failure rows read it only to name the folder the search
  // looked in.
  std::string suite = "suite";  // where the suite runs, under the directory
};

// How the system describes a file that is not there.
std::string missing_file() {
#if defined(_WIN32)
  return windows_error(2, "").code().message();  // ERROR_FILE_NOT_FOUND
#else
  return std::generic_category().message(ENOENT);
#endif
}

void PrintTo(const FailureRow& row, std::ostream* os) { *os << row.label; }

class FindSiblingFails : public ::testing::TestWithParam<FailureRow> {};

TEST_P(FindSiblingFails, WithTheMessageForThisEnvironment) {
  const FailureRow& row = GetParam();
  ScratchDir dir;
  lay_out(dir, row.layout);
  if (IsSkipped()) return;
  std::string expected = at(dir, row.message);
  // Only the first "%" is replaced, which is enough because each message holds at most one.
  if (const std::size_t mark = expected.find('%'); mark != std::string::npos)
    expected.replace(mark, 1, missing_file());
  EXPECT_EQ(failure_message(env_at(dir, row.env), suite_at(dir / row.suite)), expected);
}

// The help line lists announced names in sorted order ("alpha" before "zeta", although zeta comes
// first in the list) and ignores PATH and the nameless "BUILD_EXE_". When no name is left, it
// points to ctest instead. Launcher rows fail on their BUILD_TARGET_LAUNCHER value even though the
// announced vorn exists: a first word that is empty, a trailing blank or a doubled blank.
INSTANTIATE_TEST_SUITE_P(
    Table, FindSiblingFails,
    ::testing::Values(
        FailureRow{"names_the_other_announced_binaries",
                   {},
                   {"BUILD_EXE_zeta=/z", "PATH=/bin", "BUILD_EXE_alpha=/a"},
                   "BUILD_EXE_vorn is unset, and no vorn was found beside the suite in '@'\n"
                   "help: the build announces only these binaries: \"alpha\", \"zeta\"; or set "
                   "BUILD_EXE_vorn to the path of your vorn, or put vorn beside the suite"},
        // "BUILD_EXE_" alone names no binary.
        FailureRow{"passes_over_an_announcement_without_a_name",
                   {},
                   {"BUILD_EXE_=/x", "BUILD_EXE_alpha=/a"},
                   "BUILD_EXE_vorn is unset, and no vorn was found beside the suite in '@'\n"
                   "help: the build announces only these binaries: \"alpha\"; or set "
                   "BUILD_EXE_vorn to the path of your vorn, or put vorn beside the suite"},
        FailureRow{"says_how_to_get_an_announcement",
                   {},
                   {"PATH=/bin", "BUILD_EXE_=/x"},
                   "BUILD_EXE_vorn is unset, and no vorn was found beside the suite in '@'\n"
                   "help: run the suite as an integration test of the build (ctest) so that it "
                   "announces BUILD_EXE_vorn; or set BUILD_EXE_vorn to the path of your vorn, or "
                   "put vorn beside the suite"},
        // Beside a suite in a "deps" folder means beside that folder.
        FailureRow{"names_the_folder_above_deps",
                   {{}, {"deps"}, {}},
                   {"PATH=/bin"},
                   "BUILD_EXE_vorn is unset, and no vorn was found beside the suite in '@'\n"
                   "help: run the suite as an integration test of the build (ctest) so that it "
                   "announces BUILD_EXE_vorn; or set BUILD_EXE_vorn to the path of your vorn, or "
                   "put vorn beside the suite",
                   "deps/suite"},
        // An absolute path is named as it is, with no note of where it was
        // tried.
        FailureRow{"announced_path_missing",
                   {},
                   {"BUILD_EXE_vorn=@/missing"},
                   "vorn binary must be built: not found: '@/missing': %"},
        FailureRow{"announced_path_a_directory",
                   {{}, {"a_directory"}, {}},
                   {"BUILD_EXE_vorn=@/a_directory"},
                   "vorn binary must be built: not found: '@/a_directory' is not a regular file"},
        FailureRow{"announced_link_dangling",
                   {{}, {}, {{"dangling", "missing-target"}}},
                   {"BUILD_EXE_vorn=@/dangling"},
                   "vorn binary must be built: not found: '@/dangling': %"},
        FailureRow{"beside_the_suite_a_directory",
                   {{}, {"vorn$"}, {}},
                   {},
                   "vorn binary must be built: not found: '@/vorn$' is not a regular file"},
        // A setting that would not run the launcher as written.
        FailureRow{"launcher_that_is_empty",
                   {{"vorn"}, {}, {}},
                   {"BUILD_EXE_vorn=@/vorn", "BUILD_TARGET_LAUNCHER="},
                   "failed to run vorn plugin-session-start: BUILD_TARGET_LAUNCHER is set, but "
                   "its first word is empty, so it names no launcher"},
        FailureRow{"launcher_after_a_blank",
                   {{"vorn"}, {}, {}},
                   {"BUILD_EXE_vorn=@/vorn", "BUILD_TARGET_LAUNCHER= valgrind"},
                   "failed to run vorn plugin-session-start: BUILD_TARGET_LAUNCHER is set, but "
                   "its first word is empty, so it names no launcher"},
        FailureRow{"launcher_before_a_blank",
                   {{"vorn"}, {}, {}},
                   {"BUILD_EXE_vorn=@/vorn", "BUILD_TARGET_LAUNCHER=valgrind -q "},
                   "failed to run vorn plugin-session-start: BUILD_TARGET_LAUNCHER ends in a "
                   "blank, which would hand the launcher an empty last argument"},
        FailureRow{"launcher_with_two_blanks_in_a_row",
                   {{"vorn"}, {}, {}},
                   {"BUILD_EXE_vorn=@/vorn", "BUILD_TARGET_LAUNCHER=valgrind  -q"},
                   "failed to run vorn plugin-session-start: BUILD_TARGET_LAUNCHER holds two "
                   "blanks in a row, which would hand the launcher an empty argument"}),
    [](const auto& row) { return std::string(row.param.label); });

// Where the suite cannot find its own path (a Linux without /proc), the
// message says why, and does not send the user to put vorn beside it.
TEST(FindSibling, SaysWhyTheSuiteCannotTellWhereItIs) {
  // The thrown text is copied into the message after "cannot tell where it is: ", and the help
  // then leaves out the advice to put vorn beside the suite.
  const std::function<std::string()> unknown = []() -> std::string {
    throw std::runtime_error("readlink /proc/self/exe, which needs /proc mounted: gone");
  };
  EXPECT_EQ(failure_message({}, unknown),
            "BUILD_EXE_vorn is unset, and the suite cannot look for vorn beside itself, since it "
            "cannot tell where it is: readlink /proc/self/exe, which needs /proc mounted: gone\n"
            "help: run the suite as an integration test of the build (ctest) so that it "
            "announces BUILD_EXE_vorn; or set BUILD_EXE_vorn to the path of your vorn");
}

// An empty announcement names no file: it is not a relative path that was
// tried somewhere.
TEST(FindSibling, NamesAnEmptyAnnouncementAsItIs) {
  ScratchDir dir;
  testing_support::ScopedCwd in(dir.path());
  // An empty value is still an announcement, so the self lookup must not happen.
  const std::string message = failure_message({"BUILD_EXE_vorn="}, kNotAsked);
#if defined(_WIN32)
  // The system's text for a missing file differs here, so only the prefix is compared, and the
  // message must carry no note about a relative path.
  EXPECT_TRUE(message.starts_with("vorn binary must be built: not found: '': ")) << message;
  EXPECT_EQ(message.find("relative"), std::string::npos) << message;
#else
  EXPECT_EQ(message, "vorn binary must be built: not found: '': No such file or directory");
#endif
}

// Under CTest the suite runs in the build's test folder, so a relative
// announcement rarely means what its author meant: the message says where
// it was looked for.
TEST(FindSibling, NamesWhereARelativeAnnouncementWasTried) {
  ScratchDir dir;
  // Changing into the scratch directory fixes where the relative path is tried, so "dir /
  // relative" is the exact path the note must name.
  testing_support::ScopedCwd in(dir.path());
  const std::string relative = join_path("hooks", "vorn");
  const std::string message = failure_message({"BUILD_EXE_vorn=" + relative}, kNotAsked);
  EXPECT_TRUE(message.starts_with("vorn binary must be built: not found: '" + relative + "'"))
      << message;
  EXPECT_TRUE(message.ends_with(" (a relative path, tried as '" + (dir / relative) + "')"))
      << message;
}

TEST(FindSibling, RunsTheSiblingUnderTheLauncher) {
  ScratchDir dir;
  write_file(dir / "vorn", "");
  // The announced file is empty and has no script line; the test expects the lookup to accept it
  // as a found file.
  SiblingProgram found = find_sibling(
      "vorn", {"BUILD_EXE_vorn=" + (dir / "vorn"), "BUILD_TARGET_LAUNCHER=valgrind -q --x=a\tb"},
      kNotAsked);
  EXPECT_EQ(found.program, "valgrind");
  // The launcher's first word becomes the program; its other words, with the tab kept inside
  // "--x=a\tb", come before the checked path of vorn. search_path is set so that the launcher
  // itself may be found in PATH.
  EXPECT_EQ(found.leading_args, (std::vector<std::string>{"-q", "--x=a\tb", dir / "vorn"}));
  EXPECT_TRUE(found.search_path);
}

#if !defined(_WIN32)
TEST(FindSibling, HandsALauncherTheCheckedFileEvenForABareName) {
  ScratchDir dir;
  SiblingProgram found = find_sibling(
      "vorn", {"BUILD_EXE_vorn=" AUTO_PICK_VORN_EXE, "BUILD_TARGET_LAUNCHER=env"}, kNotAsked);
  // An announcement that is already a path reaches the launcher unchanged.
  EXPECT_EQ(found.leading_args, std::vector<std::string>{AUTO_PICK_VORN_EXE});
  // A bare name is checked in the working directory; the launcher gets it so.
  write_file(dir / "in-cwd", "");
  ScopedCwd cwd(dir.path());
  found =
      find_sibling("in-cwd", {"BUILD_EXE_in-cwd=in-cwd", "BUILD_TARGET_LAUNCHER=env"}, kNotAsked);
  // The bare name comes back with "./" in front, so the launcher is given a path to the checked
  // file, not a bare name.
  EXPECT_EQ(found.leading_args, std::vector<std::string>{"./in-cwd"});
}

// A bare announced name means the file in the working directory, never one
// found in PATH, with or without a launcher (which may itself be searched).
TEST(SuiteRunsTheCheckedFile, NeverAVornFoundInPath) {
  // Runs once with BUILD_TARGET_LAUNCHER absent and once with "env". Each round uses fresh scratch
  // folders, a decoy vorn first in PATH that prints a marker, and the announced vorn in the
  // working directory, which reads its input and prints nothing.
  for (std::optional<std::string> launcher :
       {std::optional<std::string>(), std::optional<std::string>("env")}) {
    ScratchDir dir;
    ScratchDir tmp;
    create_directories(dir / "decoys");
    write_script(dir / "decoys/vorn", "echo '<zem-live-auto-pick>'");
    write_script(dir / "vorn", "cat >/dev/null");
    ProgramRun run =
        run_program(AUTO_PICK_SUITE_EXE,
                    {"--gtest_filter=auto_pick_integration.rejects_kethra_wrapper_agent_type"},
                    {{"BUILD_EXE_vorn", "vorn"},
                     {"BUILD_TARGET_LAUNCHER", launcher},
                     {"PATH", (dir / "decoys") + ":" + get_env("PATH").value_or("")},
                     {"TMPDIR", tmp.path()}},
                    {}, "cd '" + dir.path() + "'");
    // The suite's own case must pass on both rounds, and the printed output is shown when it does
    // not.
    EXPECT_TRUE(run.status.success()) << launcher.value_or("no launcher") << "\n" << run.out;
  }
}
#endif

// A launcher the user set is never left out: its bytes are its name here,
// valid UTF-8 or not; on Windows a name with an unpaired surrogate is no
// text and fails the case.
TEST(FindSibling, NeverLeavesOutALauncherThatIsNotUtf8) {
  ScratchDir dir;
  write_file(dir / "vorn", "");
  // The bytes after "qemu" are kept as they are; the value still splits at its one blank.
  const std::vector<std::string> env{"BUILD_EXE_vorn=" + (dir / "vorn"),
                                     "BUILD_TARGET_LAUNCHER=qemu\xED\xA0\x80 -x"};
#if defined(_WIN32)
  EXPECT_EQ(failure_message(env, kNotAsked),
            "failed to run vorn plugin-session-start: BUILD_TARGET_LAUNCHER holds an unpaired "
            "surrogate, which is no text, so it names no launcher");
#else
  SiblingProgram found = find_sibling("vorn", env, kNotAsked);
  // On POSIX the launcher name is passed through byte for byte, not dropped or rewritten.
  EXPECT_EQ(found.program, "qemu\xED\xA0\x80");
  EXPECT_EQ(found.leading_args, (std::vector<std::string>{"-x", dir / "vorn"}));
#endif
}

TEST(VornCmd, BuildsTheHookCommandWithItsEnvironmentEditsInOrder) {
  ScratchDir dir;
  write_file(dir / "vorn", "");
  // vorn_cmd reads the real environment, so both variables are set for the test's duration and the
  // launcher is removed so that the program is the announced file itself.
  ScopedEnv announced("BUILD_EXE_vorn", dir / "vorn");
  ScopedEnv no_launcher("BUILD_TARGET_LAUNCHER", std::nullopt);
  HookCommand command = vorn_cmd("/the/home");
  EXPECT_EQ(command.program, dir / "vorn");
  EXPECT_EQ(command.args, std::vector<std::string>{"plugin-session-start"});
  // The order is part of the check: the three home variables are set first, then the five steering
  // variables are removed.
  const std::vector<EnvEdit> expected{
      {"ZEM_HOME", "/the/home"},
      {"HOME", "/the/home"},
      {"USERPROFILE", "/the/home"},
      {"VORN_HANDOFF_CHILD", std::nullopt},
      {"ZEM_TRAMPOLINE_GUARD", std::nullopt},
      {"VORN_ECHO_COMMUNE", std::nullopt},
      {"VORN_SKIP_RESUME", std::nullopt},
      {"CLAUDE_CODE_TEAM_NAME", std::nullopt},
  };
  EXPECT_EQ(command.env_edits, expected);
  EXPECT_TRUE(command.payload.empty());
}

}  // namespace
}  // namespace autopick
