// A failing case's report carries a script that runs its hook again as the
// case ran it; pasted into a shell anywhere, it gives the same output.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "suite/platform/filesystem.h"
#include "tests/helpers/scratch.h"

namespace autopick {
namespace {

using namespace testing_support;

// A hook that prints everything the case handed it (its payload, arguments,
// working directory, home and the registry in it, the pid the registry
// names, the variables the cases set or take out, what a launcher told
// it), then the auto-pick tag,
// which fails every case; it logs both outputs to $HOOK_LOG.
constexpr char kTellingHook[] = R"sh(
tell() {
  payload=$(cat; echo x)
  printf 'payload=%s|\n' "${payload%x}"
  printf 'argv=%s|\n' "$*"
  printf 'cwd=%s|\n' "$(pwd -P)"
  if [ "$HOME" = "$ZEM_HOME" ] && [ "$HOME" = "$USERPROFILE" ]; then echo 'homes: one'; fi
  case $HOME in "$TMPDIR"/auto-pick-home-*) echo 'home: fresh, in TMPDIR' ;; esac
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

class ReproduceScript : public ::testing::TestWithParam<bool> {};

// Every case, run from a folder, under a temporary folder and against a
// hook whose names hold blanks, quotes, expansions, a newline and a byte
// that is not UTF-8, with the variables the cases take out set, and
// under a launcher or not: the script of each, run from another folder,
// hands the hook the same, and gives its output again byte for byte,
// leaving nothing behind.
TEST_P(ReproduceScript, RunsEachCasesHookAgainFromAnotherFolder) {
  ScratchDir dir;
  const std::string hostile = dir / "a b'c\"$(touch pwned)`touch pwned`${HOME}\n\xFF";
  for (const char* folder : {"tmp", "work", "elsewhere"})
    create_directories(join_path(hostile, folder));
  const std::string hook = write_script(join_path(hostile, "vorn hook"), kTellingHook);
  std::optional<std::string> launcher;
  if (GetParam())
    launcher = write_script(dir / "launcher", "LAUNCHED_WITH=$1 exec \"$2\" \"$3\"") + " --flag";
  std::vector<EnvEdit> edits{{"BUILD_EXE_vorn", hook},
                             {"BUILD_TARGET_LAUNCHER", launcher},
                             {"TMPDIR", join_path(hostile, "tmp")},
                             {"HOOK_LOG", dir / "suite.log"}};
  for (const char* taken_out : {"VORN_HANDOFF_CHILD", "ZEM_TRAMPOLINE_GUARD", "VORN_ECHO_COMMUNE",
                                "VORN_SKIP_RESUME", "CLAUDE_CODE_TEAM_NAME"})
    edits.push_back({taken_out, "9"});

  ProgramRun suite = run_program(AUTO_PICK_SUITE_EXE, {"--gtest_output=xml:" + (dir / "r.xml")},
                                 edits, {}, "cd " + sh_quoted(join_path(hostile, "work")));
  ASSERT_FALSE(suite.status.success()) << suite.out;
  const std::string report = read_file(dir / "r.xml");
  const std::string log = read_file(dir / "suite.log");

  edits[3].value = "/dev/null";  // the suite's run alone is logged
  std::size_t entry_start = 0;
  for (const std::string& name : case_names()) {
    SCOPED_TRACE(name);
    const std::size_t entry_end = log.find("=== end\n", entry_start);
    ASSERT_NE(entry_end, std::string::npos) << log;
    const std::string suite_run = log.substr(entry_start, entry_end - entry_start);
    entry_start = entry_end + 8;

    const std::string script = xml_property(report, name, "reproduce");
    ASSERT_FALSE(script.empty()) << report;
    ProgramRun again = run_program("/bin/sh", {"-c", script}, edits, {},
                                   "cd " + sh_quoted(join_path(hostile, "elsewhere")));
    EXPECT_EQ("out:\n" + again.out + "\nerr:\n" + again.err, suite_run) << script;
    EXPECT_TRUE(again.status.success()) << script;
  }
  EXPECT_EQ(list_dir(join_path(hostile, "tmp")), std::vector<std::string>{});
  for (const char* folder : {"work", "elsewhere"})
    EXPECT_EQ(list_dir(join_path(hostile, folder)), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Launcher, ReproduceScript, ::testing::Bool(),
                         [](const auto& row) { return row.param ? "under_one" : "none"; });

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
