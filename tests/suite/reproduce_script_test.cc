// A failing case's report carries a script that runs its hook again as the
// case ran it; run by hand under any POSIX shell, from anywhere, it gives
// the same output and removes only what it made.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "suite/platform/filesystem.h"
#include "suite/platform/paths.h"
#include "suite/platform/system_error.h"
#include "suite/support/sibling_lookup.h"
#include "tests/helpers/child_process.h"
#include "tests/helpers/gbk_locale.h"
#include "tests/helpers/posix_shells.h"
#include "tests/helpers/scratch.h"

namespace autopick {
namespace {

using namespace testing_support;

constexpr char kClearCase[] = "coexists_with_morvane_reorientation_on_clear";

// A hook that prints everything the case handed it (its payload, argv[0]
// and arguments, working directory, home and the registry in it, the pid
// the registry names, the variables the cases set or take out, what a
// launcher told it), then the auto-pick tag, which fails every case; it
// logs both outputs to $HOOK_LOG. It runs under helpers/argv0_hook.cc,
// which tells it argv[0].
constexpr char kTellingHook[] = R"sh(
tell() {
  payload=$(cat; echo x)
  printf 'payload=%s|\n' "${payload%x}"
  printf 'argv0=%s|\n' "$HOOK_ARGV0"
  printf 'argv=%s|\n' "$*"
  printf 'cwd=%s|\n' "$(pwd -P; echo .)"
  if [ "$HOME" = "$ZEM_HOME" ] && [ "$HOME" = "$USERPROFILE" ]; then echo 'homes: one'; fi
  printf 'home in %s|\n' "${HOME%auto-pick-home-*}"
  (cd "$HOME" && find . | LC_ALL=C sort)
  info=$HOME/vornery/phase33-test-clear/info.json
  if [ -f "$info" ]; then grep -c "\"pid\":$PPID,.*\"parent_pid\":$PPID}" "$info"; fi
  for name in VORN_HANDOFF_CHILD ZEM_TRAMPOLINE_GUARD VORN_ECHO_COMMUNE VORN_SKIP_RESUME \
              CLAUDE_CODE_TEAM_NAME VORN_SESSION_ID LAUNCHED_WITH; do
    eval "printf '%s=%s\n' $name \"\${$name-unset}\""
  done
  echo '<zem-live-auto-pick>'
}
out=$(tell "$@"; echo x)
out=${out%x}
err="stderr of $*"
printf %s "$out"
printf '%s\n' "$err" >&2
printf 'out:\n%s\nerr:\n%s\n=== end\n' "$out" "$err" >>"$HOOK_LOG"
)sh";

std::string sh_quoted(const std::string& value) {
  std::string quoted = "'";
  for (char c : value) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The value of the property `name` of the test case `test` in GoogleTest's
// XML report, unescaped; empty when there is none.
std::string xml_property(const std::string& report, const std::string& test,
                         const std::string& name) {
  const std::size_t testcase = report.find("<testcase name=\"" + test + "\"");
  if (testcase == std::string::npos) return {};
  const std::string lead = "<property name=\"" + name + "\" value=\"";
  const std::size_t start = report.find(lead, testcase);
  const std::size_t next = report.find("<testcase ", testcase + 1);
  if (start == std::string::npos || start > next) return {};
  const std::size_t end = report.find('"', start + lead.size());
  const std::string escaped = report.substr(start + lead.size(), end - start - lead.size());
  std::string value;
  const std::pair<const char*, char> entities[] = {{"&amp;", '&'},   {"&lt;", '<'},
                                                   {"&gt;", '>'},    {"&quot;", '"'},
                                                   {"&apos;", '\''}, {"&#x0A;", '\n'}};
  for (std::size_t at = 0; at < escaped.size();) {
    bool replaced = false;
    for (const auto& [entity, c] : entities) {
      if (escaped.compare(at, std::string_view(entity).size(), entity) == 0) {
        value += c;
        at += std::string_view(entity).size();
        replaced = true;
        break;
      }
    }
    if (!replaced) value += escaped[at++];
  }
  return value;
}

// Every entry under `root`, a path from it a line, with each file's bytes.
std::string tree(const std::string& root) {
  std::vector<std::string> lines;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error)) {
    std::string line = it->path().string().substr(root.size() + 1);
    if (it->is_regular_file() && !it->is_symlink()) line += " = " + read_file(it->path().string());
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  std::string listing;
  for (const std::string& line : lines) listing += line + "\n";
  return listing;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// How the suite was run, each path as the user wrote it: "{h}" stands for
// a folder whose name holds blanks, quotes, expansions, a newline and a
// byte that is not UTF-8, "{d}" for a plain one; a relative path is taken
// from the working folder.
struct Setting {
  const char* label;
  std::string work;  // the suite's working folder
  std::string hook;  // BUILD_EXE_vorn
  std::string tmpdir;
  std::optional<std::string> launcher = std::nullopt;  // BUILD_TARGET_LAUNCHER
  bool in_gbk = false;                                 // under a GBK locale
  // The hook's argv[0] in the script's run, where the script says why it
  // cannot be the suite's; empty when it is the suite's.
  std::string argv0_again = {};
  bool every_case = false;  // else the clear case alone, which makes the most
};

void PrintTo(const Setting& row, std::ostream* os) { *os << row.label; }

const Setting kSettings[] = {
    {.label = "hostile_names",
     .work = "{h}/work",
     .hook = "{h}/vorn hook",
     .tmpdir = "{h}/tmp",
     .every_case = true},
    {.label = "under_a_launcher",
     .work = "{h}/work",
     .hook = "{h}/vorn hook",
     .tmpdir = "{h}/tmp",
     .launcher = "{d}/launcher --flag",
     .every_case = true},
    {.label = "under_a_launcher_found_in_path",
     .work = "{h}/work",
     .hook = "{h}/vorn hook",
     .tmpdir = "{h}/tmp",
     .launcher = "env LAUNCHED_WITH=env"},
    {.label = "relative_tmpdir_from_a_folder_ending_in_a_newline",
     .work = "{h}/work\n",
     .hook = "{h}/vorn hook",
     .tmpdir = "tmp"},
    {.label = "hook_and_tmpdir_beginning_with_a_dash",
     .work = "{h}/work",
     .hook = "-x/vorn",
     .tmpdir = "-tmp"},
    {.label = "launcher_beginning_with_a_dash",
     .work = "{h}/work",
     .hook = "-x/vorn",
     .tmpdir = "{h}/tmp",
     .launcher = "-x/launcher --flag"},
    {.label = "hook_named_bare",
     .work = "{h}/work",
     .hook = "vorn",
     .tmpdir = "{h}/tmp",
     .argv0_again = "./vorn"},
    // The euro sign's last byte begins a character in GBK, in a path that
    // is GBK throughout: bash reads one that is not byte by byte.
    {.label = "gbk_locale_from_a_folder_ending_in_a_lead_byte",
     .work = "{d}/work\xE2\x82\xAC",
     .hook = "{h}/vorn hook",
     .tmpdir = "{h}/tmp",
     .in_gbk = true},
};

class ReproduceScript : public ::testing::TestWithParam<std::tuple<Setting, PosixShell>> {};

// The cases, run as the row has it, with the variables the cases take out
// set: the script of each, run from another folder under each shell, hands
// the hook the same and gives its output again byte for byte, leaving
// nothing behind and writing nowhere else.
TEST_P(ReproduceScript, RunsEachCasesHookAgainFromAnotherFolder) {
  const auto& [row, shell] = GetParam();
  if (const auto missing = shell_missing(shell)) GTEST_SKIP() << *missing;
  std::vector<EnvEdit> locale;
  if (row.in_gbk) {
    if (!gbk_locale().why_not.empty()) GTEST_SKIP() << gbk_locale().why_not;
    locale = gbk_locale().edits;
  }
  ScratchDir dir;
  ScratchDir scripts;
  const std::string hostile = dir / "a b'c\"$(touch pwned)`touch pwned`${HOME}\n\xFF";
  const auto named = [&](const std::string& path) {
    return replace_all(replace_all(path, "{h}", hostile), "{d}", dir.path());
  };
  const std::string work = named(row.work);
  const auto from_work = [&](const std::string& path) {
    return path.starts_with('/') ? path : join_path(work, path);
  };
  const std::string hook = named(row.hook);
  const std::string tmp = from_work(named(row.tmpdir));
  for (const std::string& folder :
       {work, join_path(hostile, "elsewhere"), tmp, std::string(parent_path(from_work(hook)))})
    create_directories(folder);
  std::filesystem::copy_file(AUTO_PICK_ARGV0_HOOK_EXE, from_work(hook));
  const std::optional<std::string> launcher =
      row.launcher ? std::optional(named(*row.launcher)) : std::nullopt;
  if (launcher && has_directory_part(split_launcher(*launcher).front())) {
    const std::string file = from_work(split_launcher(*launcher).front());
    create_directories(std::string(parent_path(file)));
    // "-" ends the shell's options, lest a name that begins with '-' be one.
    write_script(file, "");
    write_file(file, "#!/bin/sh -\nLAUNCHED_WITH=$1 exec \"$2\" \"$3\"\n");
  }
  std::vector<EnvEdit> edits{{"BUILD_EXE_vorn", hook},
                             {"BUILD_TARGET_LAUNCHER", launcher},
                             {"TMPDIR", named(row.tmpdir)},
                             {"HOOK_LOG", dir / "suite.log"},
                             {"HOOK_SCRIPT", write_script(dir / "telling", kTellingHook)}};
  for (const char* taken_out : {"VORN_HANDOFF_CHILD", "ZEM_TRAMPOLINE_GUARD", "VORN_ECHO_COMMUNE",
                                "VORN_SKIP_RESUME", "CLAUDE_CODE_TEAM_NAME"})
    edits.push_back({taken_out, "9"});
  edits.insert(edits.end(), locale.begin(), locale.end());

  std::vector<std::string> cases = case_names();
  std::vector<std::string> args{"--gtest_output=xml:" + (dir / "r.xml")};
  if (!row.every_case) {
    cases = {kClearCase};
    args.push_back("--gtest_filter=*." + std::string(kClearCase));
  }
  ProgramRun suite = run_program(AUTO_PICK_SUITE_EXE, args, edits, {}, "cd " + sh_quoted(work));
  ASSERT_FALSE(suite.status.success()) << suite.out;
  const std::string report = read_file(dir / "r.xml");
  const std::string log = read_file(dir / "suite.log");
  const std::string before = tree(dir.path());

  edits[3].value = "/dev/null";  // the suite's run alone is logged
  std::size_t entry_start = 0;
  for (const std::string& name : cases) {
    SCOPED_TRACE(name);
    const std::size_t entry_end = log.find("=== end\n", entry_start);
    ASSERT_NE(entry_end, std::string::npos) << log;
    std::string suite_run = log.substr(entry_start, entry_end - entry_start);
    entry_start = entry_end + 8;

    const std::string script = xml_property(report, name, "reproduce");
    ASSERT_FALSE(script.empty()) << report;
    if (!row.argv0_again.empty()) {
      EXPECT_NE(script.find("by its bare name"), std::string::npos) << script;
      suite_run = replace_all(suite_run, "argv0=" + hook + "|", "argv0=" + row.argv0_again + "|");
    }
    // As a command string, and, for the case with the most to make, as
    // the file a user saves it to.
    std::vector<std::vector<std::string>> ways{{"-c", script}};
    if (name == kClearCase) ways.push_back({scripts / "again.sh"});
    write_file(scripts / "again.sh", script);
    for (const std::vector<std::string>& words : ways) {
      SCOPED_TRACE(words.front());
      ProgramRun again = run_program(shell.program, shell_args(shell, words), edits, {},
                                     "cd " + sh_quoted(join_path(hostile, "elsewhere")));
      EXPECT_EQ("out:\n" + again.out + "\nerr:\n" + again.err, suite_run) << script;
      EXPECT_TRUE(again.status.success()) << script;
    }
  }
  EXPECT_EQ(list_dir(tmp), std::vector<std::string>{});
  EXPECT_EQ(tree(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Table, ReproduceScript,
                         ::testing::Combine(::testing::ValuesIn(kSettings),
                                            ::testing::ValuesIn(posix_shells())),
                         [](const auto& row) {
                           return std::string(std::get<0>(row.param).label) + "_" +
                                  std::get<1>(row.param).label;
                         });

// What a hook leaves in its home, or puts in the place of what the script
// made there: $OUTSIDE is a folder of the user's, with files where the
// registry's are.
struct Leftover {
  const char* label;
  const char* hook;               // shell commands the hook runs in its home
  std::vector<std::string> kept;  // what stays in the home; nothing: the home goes
  bool mounts = false;            // needs root and a mount namespace
};

void PrintTo(const Leftover& row, std::ostream* os) { *os << row.label; }

const Leftover kLeftovers[] = {
    {"nothing_its_registry_removed", "rm -r \"$HOME/vornery\"", {}},
    {"nothing_its_home_removed", "rm -r \"$HOME\"", {}},
    {"a_file_of_its_own", ": >\"$HOME/left\"", {"left"}},
    {"a_link_out_in_place_of_the_registry",
     "mv \"$HOME/vornery\" \"$HOME/moved\" && ln -s \"$OUTSIDE\" \"$HOME/vornery\"",
     {"moved", "vornery"}},
    {"a_folder_mounted_from_outside",
     "mkdir \"$HOME/m\" && mount --bind \"$OUTSIDE\" \"$HOME/m\"",
     {"m"},
     true},
    {"a_folder_mounted_over_the_registry",
     "mount --bind \"$OUTSIDE\" \"$HOME/vornery\"",
     {"vornery"},
     true},
};

// The clear case's script, run under `shell` against a hook that does what
// the row says there (in the suite's run it only fails the case, since
// the plain POSIX suite tells a mount of its home's own file system by
// its device alone): its exit status, its stderr with the home's path as
// HOME, what stayed in the home, and what the outside folder holds.
std::string rerun_leaving(const Leftover& row, const PosixShell& shell, const ScratchDir& dir) {
  const std::string outside = dir / "outside";
  create_directories(outside + "/phase33-test-clear");
  for (const char* file : {"/keep", "/phase33-test-clear/ready", "/phase33-test-clear/info.json"})
    write_file(outside + file, "the user's");
  for (const char* folder : {"/suite-tmp", "/tmp"}) create_directories(dir / folder);
  const std::string hook = write_script(
      dir / "vorn", "cat >/dev/null\nif [ -n \"$AGAIN\" ]; then " + std::string(row.hook) +
                        " || exit 9; fi\necho '<zem-live-auto-pick>'");
  const ProgramRun suite = run_program(
      AUTO_PICK_SUITE_EXE,
      {"--gtest_filter=*." + std::string(kClearCase), "--gtest_output=xml:" + (dir / "r.xml")},
      {{"TMPDIR", dir / "suite-tmp"}, {"BUILD_EXE_vorn", hook}, {"OUTSIDE", outside}});
  const std::string script = xml_property(read_file(dir / "r.xml"), kClearCase, "reproduce");
  if (script.empty()) return "the suite's report holds no script:\n" + suite.out;

  const ProgramRun again =
      run_program(shell.program, shell_args(shell, {"-c", script}),
                  {{"TMPDIR", dir / "tmp"}, {"OUTSIDE", outside}, {"AGAIN", "1"}});
  const std::vector<std::string> homes = list_dir(dir / "tmp");
  std::string summary = "status: " + describe(again.status) + "\nstderr: ";
  summary +=
      homes.empty() ? again.err : replace_all(again.err, join_path(dir / "tmp", homes[0]), "HOME");
  summary += "kept:";
  for (const std::string& home : homes)
    for (const std::string& name : list_dir(join_path(dir / "tmp", home))) summary += " " + name;
  return summary + "\noutside:\n" + tree(outside);
}

class ReproduceScriptLeftovers : public ::testing::TestWithParam<std::tuple<Leftover, PosixShell>> {
};

// The script removes only what it made, while it is still what it made, as
// the suite removes its home: never through a link or a mount the hook put
// in the home. A home that holds more stays, and the script names it on
// stderr after the hook's output; a hook that removed what the script made
// leaves no word.
TEST_P(ReproduceScriptLeftovers, RemovesOnlyWhatItMade) {
  // Named, not bound: a lambda below takes them, which clang 14 refuses for
  // structured bindings.
  const auto& row = std::get<0>(GetParam());
  const auto& shell = std::get<1>(GetParam());
  if (const auto missing = shell_missing(shell)) GTEST_SKIP() << *missing;
  ScratchDir dir;
  std::string summary;
  if (!row.mounts) {
    summary = rerun_leaving(row, shell, dir);
  } else {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    // The hook's mounts live in the child's own namespace and end with it.
    const ChildRun run = run_in_child([&]() -> std::string {
      if (::unshare(CLONE_NEWNS) != 0)
        return "no mount namespace: " + std::string(std::strerror(errno));
      if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        throw errno_error("making the mounts private");
      return rerun_leaving(row, shell, dir);
    });
    if (run.text.starts_with("no mount namespace")) GTEST_SKIP() << run.text;
    ASSERT_EQ(run.code, 0) << run.text;
    summary = run.text;
  }
  std::string kept = "kept:";
  for (const std::string& name : row.kept) kept += " " + name;
  const std::string said =
      row.kept.empty() ? "" : "HOME: kept, since it holds what this script did not make\n";
  EXPECT_EQ(summary, "status: exit status: 0\nstderr: " + said + kept +
                         "\noutside:\nkeep = the user's\nphase33-test-clear\n"
                         "phase33-test-clear/info.json = the user's\n"
                         "phase33-test-clear/ready = the user's\n");
}

INSTANTIATE_TEST_SUITE_P(Table, ReproduceScriptLeftovers,
                         ::testing::Combine(::testing::ValuesIn(kLeftovers),
                                            ::testing::ValuesIn(posix_shells())),
                         [](const auto& row) {
                           return std::string(std::get<0>(row.param).label) + "_" +
                                  std::get<1>(row.param).label;
                         });

class ReproduceScriptInterrupted : public ::testing::TestWithParam<PosixShell> {};

// Ctrl-C on a hook that hangs ends the script, and the script still takes
// away what it made, in every shell.
TEST_P(ReproduceScriptInterrupted, RemovesWhatItMade) {
  const PosixShell& shell = GetParam();
  if (const auto missing = shell_missing(shell)) GTEST_SKIP() << *missing;
  ScratchDir dir;
  for (const char* folder : {"/suite-tmp", "/tmp"}) create_directories(dir / folder);
  const std::string hook =
      write_script(dir / "vorn",
                   "cat >/dev/null\nif [ -n \"$AGAIN\" ]; then : >\"$STARTED\"; "
                   "exec sleep 600; fi\necho '<zem-live-auto-pick>'");
  run_program(
      AUTO_PICK_SUITE_EXE,
      {"--gtest_filter=*." + std::string(kClearCase), "--gtest_output=xml:" + (dir / "r.xml")},
      {{"TMPDIR", dir / "suite-tmp"}, {"BUILD_EXE_vorn", hook}});
  const std::string script = xml_property(read_file(dir / "r.xml"), kClearCase, "reproduce");
  ASSERT_FALSE(script.empty());
  write_file(dir / "again.sh", script);

  // The script's shell as a job of its own (a session, which setsid makes
  // without a terminal), interrupted as a terminal would interrupt it: the
  // whole job, once the hook has started.
  std::vector<std::string> args{
      "-c", "(until [ -e \"$STARTED\" ]; do sleep 0.05; done; kill -INT -$$) & exec setsid \"$@\"",
      "sh", shell.program};
  for (const std::string& word : shell_args(shell, {dir / "again.sh"})) args.push_back(word);
  const ProgramRun interrupted = run_program(
      "/bin/sh", args, {{"TMPDIR", dir / "tmp"}, {"AGAIN", "1"}, {"STARTED", dir / "started"}});
  EXPECT_FALSE(interrupted.status.success());
  EXPECT_EQ(list_dir(dir / "tmp"), std::vector<std::string>{}) << interrupted.err;
}

INSTANTIATE_TEST_SUITE_P(Shells, ReproduceScriptInterrupted, ::testing::ValuesIn(posix_shells()),
                         [](const auto& row) { return std::string(row.param.label); });

// A case that passes says nothing of how to run it again.
TEST(ReproduceScriptOfAPassingCase, IsNotInTheReport) {
  ScratchDir dir;
  ProgramRun run = run_suite_case(AUTO_PICK_VORN_EXE, "", {{"BUILD_TARGET_LAUNCHER", std::nullopt}},
                                  {"--gtest_output=xml:" + (dir / "r.xml")});
  EXPECT_TRUE(run.status.success()) << run.out;
  EXPECT_EQ(read_file(dir / "r.xml").find("reproduce"), std::string::npos);
}

}  // namespace
}  // namespace autopick
