/*
 * Tests how the sibling hook program is located, how a launcher setting is split into words, and
 * how the session-start hook command is assembled. find_sibling takes a program name, the
 * environment as "KEY=VALUE" strings, and a callable that yields the suite's own path. The tests
 * check that an announced BUILD_EXE_<name> path wins over looking beside that path. A failed
 * lookup throws CaseFailure, whose text failure_message captures for exact comparison. The last
 * integration check runs the real suite binary with a decoy vorn placed first in PATH, once
 * without a launcher and once with one.
 */
#include "sibling_lookup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "case_failure.h"
#include "environment.h"
#include "filesystem.h"
#include "helpers/scoped_cwd.h"
#include "helpers/scoped_env.h"
#include "helpers/scratch.h"
#include "hook_command.h"

namespace autopick {
namespace {

using testing_support::ProgramRun;
using testing_support::run_program;
using testing_support::ScopedCwd;
using testing_support::ScopedEnv;
using testing_support::ScratchDir;
using testing_support::write_script;

// Lets a test pretend the suite lives at a scratch path, so the lookup beside it can be steered
// without touching the real executable.
std::function<std::string()> suite_at(std::string path) {
  return [path] { return path; };
}

// Passed where BUILD_EXE_vorn is set, so that any call to the suite-path callable records a
// failure. It still returns a path that cannot exist, so the lookup goes on and the test reports
// both problems.
const std::function<std::string()> kNotAsked = []() -> std::string {
  ADD_FAILURE() << "the suite's own path was looked up although vorn was announced";
  return "/nonexistent/suite";
};

// Returns the CaseFailure text. If nothing throws, it records a failure and returns an empty
// string. Exceptions of other types propagate to the test.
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

// Only the single character ' ' separates pieces. Two blanks leave an empty piece between them,
// outer blanks leave empty ends, and "" gives one empty piece. A tab is kept inside its piece.
TEST(SplitLauncher, SplitsAtEverySingleBlankKeepingEmptyPieces) {
  using V = std::vector<std::string>;
  EXPECT_EQ(split_launcher("valgrind"), V{"valgrind"});
  EXPECT_EQ(split_launcher("valgrind -q"), (V{"valgrind", "-q"}));
  EXPECT_EQ(split_launcher("a  b"), (V{"a", "", "b"}));
  EXPECT_EQ(split_launcher(" a "), (V{"", "a", ""}));
  EXPECT_EQ(split_launcher(""), V{""});
  EXPECT_EQ(split_launcher("a\tb"), V{"a\tb"});
}

// Both candidates exist here. The announced one is taken, and without a launcher nothing precedes
// it.
TEST(FindSibling, TakesTheAnnouncedPathFirst) {
  ScratchDir dir;
  write_file(dir / "announced", "");
  write_file(dir / "vorn", "");
  SiblingProgram found = find_sibling("vorn", {"BUILD_EXE_vorn=" + (dir / "announced")}, kNotAsked);
  EXPECT_EQ(found.program, dir / "announced");
  EXPECT_TRUE(found.leading_args.empty());
}

TEST(FindSibling, FindsVornBesideTheSuite) {
  ScratchDir dir;
  write_file(dir / "vorn", "");
  EXPECT_EQ(find_sibling("vorn", {}, suite_at(dir / "suite")).program, dir / "vorn");
}

// The suite sits at dir/deps/suite, while vorn exists only in dir and not in dir/deps.
TEST(FindSibling, LooksInTheParentOfADepsFolder) {
  ScratchDir dir;
  create_directories(dir / "deps");
  write_file(dir / "vorn", "");
  EXPECT_EQ(find_sibling("vorn", {}, suite_at(dir / "deps/suite")).program, dir / "vorn");
}

// The help line quotes the other announced names sorted, so alpha comes before zeta even though
// zeta is listed first. Entries without the BUILD_EXE_ prefix, such as PATH, are left out.
TEST(FindSibling, WithoutAnyPathNamesTheOtherAnnouncedBinaries) {
  ScratchDir dir;
  EXPECT_EQ(failure_message({"BUILD_EXE_zeta=/z", "PATH=/bin", "BUILD_EXE_alpha=/a"},
                            suite_at(dir / "suite")),
            "BUILD_EXE_vorn is unset, and no vorn was found beside the suite\n"
            "help: the build announces only these binaries: \"alpha\", \"zeta\"");
}

TEST(FindSibling, WithoutAnyAnnouncementSaysHowToGetOne) {
  ScratchDir dir;
  EXPECT_EQ(failure_message({"PATH=/bin"}, suite_at(dir / "suite")),
            "BUILD_EXE_vorn is unset, and no vorn was found beside the suite\n"
            "help: run the suite as an integration test of the build (ctest) so that it "
            "announces BUILD_EXE_vorn");
}

// A missing file, a directory, an empty value and a dangling link are all refused, quoting the
// path; the empty value shows as ''. kNotAsked shows that a bad announced path does not fall back
// to searching beside the suite.
TEST(FindSibling, RequiresARegularFile) {
  ScratchDir dir;
  create_directories(dir / "a_directory");
  ASSERT_EQ(::symlink("missing-target", (dir / "dangling").c_str()), 0);
  for (const std::string& path :
       {dir / "missing", dir / "a_directory", std::string(), dir / "dangling"}) {
    std::string message = failure_message({"BUILD_EXE_vorn=" + path}, kNotAsked);
    EXPECT_TRUE(message.starts_with("vorn binary must be built: not found: '" + path + "'"))
        << message;
  }
  // Something beside the suite that is not a regular file is reported the same way.
  ScratchDir beside;
  create_directories(beside / "vorn");
  EXPECT_TRUE(
      failure_message({}, suite_at(beside / "suite")).starts_with("vorn binary must be built: "));
}

// The link is accepted, and the returned program is the link's own path, not its target.
TEST(FindSibling, FollowsLinksToARegularFile) {
  ScratchDir dir;
  write_file(dir / "real", "");
  ASSERT_EQ(::symlink("real", (dir / "vorn").c_str()), 0);
  EXPECT_EQ(find_sibling("vorn", {}, suite_at(dir / "suite")).program, dir / "vorn");
}

// "valgrind  -q" splits into {"valgrind", "", "-q"}. The first word becomes the program, and the
// rest, including the empty piece, precede the sibling's path. search_path is set because the
// launcher is a bare word.
TEST(FindSibling, RunsTheSiblingUnderTheLauncher) {
  ScratchDir dir;
  write_file(dir / "vorn", "");
  SiblingProgram found = find_sibling(
      "vorn", {"BUILD_EXE_vorn=" + (dir / "vorn"), "BUILD_TARGET_LAUNCHER=valgrind  -q"},
      kNotAsked);
  EXPECT_EQ(found.program, "valgrind");
  EXPECT_EQ(found.leading_args, (std::vector<std::string>{"", "-q", dir / "vorn"}));
  EXPECT_TRUE(found.search_path);
}

// A path is handed to the launcher unchanged. The bare name "in-cwd" is checked against the
// working directory and passed on as "./in-cwd", so the launcher cannot resolve it through PATH.
TEST(FindSibling, HandsALauncherTheCheckedFileEvenForABareName) {
  ScratchDir dir;
  SiblingProgram found = find_sibling(
      "vorn", {"BUILD_EXE_vorn=" AUTO_PICK_VORN_EXE, "BUILD_TARGET_LAUNCHER=env"}, kNotAsked);
  EXPECT_EQ(found.leading_args, std::vector<std::string>{AUTO_PICK_VORN_EXE});
  // A bare name is checked in the working directory; the launcher gets it so.
  write_file(dir / "in-cwd", "");
  ScopedCwd cwd(dir.path());
  found =
      find_sibling("in-cwd", {"BUILD_EXE_in-cwd=in-cwd", "BUILD_TARGET_LAUNCHER=env"}, kNotAsked);
  EXPECT_EQ(found.leading_args, std::vector<std::string>{"./in-cwd"});
}

// A bare announced name means the file in the working directory, never one
// found in PATH, with or without a launcher (which may itself be searched).
TEST(SuiteRunsTheCheckedFile, NeverAVornFoundInPath) {
  // An empty optional runs without a launcher; "env" runs through one. The decoy, first in PATH,
  // prints the auto-pick tag, while the working-directory script only drains stdin. The shell
  // prefix changes into dir before the suite starts.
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
    EXPECT_TRUE(run.status.success()) << launcher.value_or("no launcher") << "\n" << run.out;
  }
}

// The launcher value contains byte 0xFF, which makes it not valid text, so it is ignored and the
// sibling runs directly.
TEST(FindSibling, IgnoresALauncherThatIsNotText) {
  ScratchDir dir;
  write_file(dir / "vorn", "");
  SiblingProgram found = find_sibling(
      "vorn", {"BUILD_EXE_vorn=" + (dir / "vorn"), "BUILD_TARGET_LAUNCHER=qemu\xFF"}, kNotAsked);
  EXPECT_EQ(found.program, dir / "vorn");
  EXPECT_TRUE(found.leading_args.empty());
}

// vorn_cmd reads the process environment, hence ScopedEnv for both variables. The expected edits
// set the three home variables first and then list five variables with no value, each compared in
// order.
TEST(VornCmd, BuildsTheHookCommandWithItsEnvironmentEditsInOrder) {
  ScratchDir dir;
  write_file(dir / "vorn", "");
  ScopedEnv announced("BUILD_EXE_vorn", dir / "vorn");
  ScopedEnv no_launcher("BUILD_TARGET_LAUNCHER", std::nullopt);
  HookCommand command = vorn_cmd("/the/home");
  EXPECT_EQ(command.program, dir / "vorn");
  EXPECT_EQ(command.args, std::vector<std::string>{"plugin-session-start"});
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
