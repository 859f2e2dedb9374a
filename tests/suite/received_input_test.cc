// A fake hook (helpers/reporting_hook.cc) reports what each case handed it:
// payload, environment and, for the clear case, the live-session registry
// in its home.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "suite/platform/filesystem.h"
#include "suite/platform/paths.h"
#include "suite/support/environment_edits.h"
#include "suite/text/output_lines.h"
#include "tests/helpers/scratch.h"

namespace autopick {
namespace {

using namespace testing_support;

// One row per suite case: the payload the hook must read, each variable's value where a disengaged
// optional means it must be absent from the hook's environment, and whether the clear case's
// registry must be found in its home.
struct Expected {
  const char* name;
  std::string payload;
  std::optional<std::string> handoff_child;
  std::optional<std::string> session_id;
  std::optional<std::string> trampoline_guard;
  bool has_registry;
};

// The suite's own environment sets every variable the cases care about.
const std::vector<EnvEdit> kSuiteEnvironment{
    {"VORN_HANDOFF_CHILD", "from-suite"},    {"ZEM_TRAMPOLINE_GUARD", "from-suite"},
    {"VORN_ECHO_COMMUNE", "from-suite"},     {"VORN_SKIP_RESUME", "from-suite"},
    {"CLAUDE_CODE_TEAM_NAME", "from-suite"}, {"VORN_SESSION_ID", "from-suite"},
    {"ZEM_HOME", "/suite/zem-home"},
};

void PrintTo(const Expected& expected, std::ostream* os) { *os << expected.name; }

class ReceivedInput : public ::testing::TestWithParam<Expected> {};

// Standard input in text mode would turn CR LF into LF and end at Ctrl-Z
// on Windows; the payload must arrive as the bytes it is.
TEST(HookInput, ArrivesByteForByte) {
  ScratchDir dir;
  // The length 19 keeps the bytes after the embedded NUL, which a C-string constructor would cut
  // off; the payload also carries CR LF and Ctrl-Z (0x1a), the bytes text mode would alter.
  const std::string payload = std::string("{\r\n\"a\":\x1a\"b\"}\r\n\0tail", 19);
  ProgramRun run =
      run_program(AUTO_PICK_REPORTING_HOOK_EXE, {}, {{"REPORT_DIR", dir.path()}}, payload);
  ASSERT_TRUE(run.status.success()) << run.err;
  EXPECT_EQ(read_file(dir / "payload"), payload);
}

TEST_P(ReceivedInput, HookGetsExactlyWhatTheCaseDefines) {
  const Expected& expected = GetParam();
  ScratchDir dir;
  // REPORT_DIR is added on top of the suite's variables so the reporting hook knows where to write
  // its files.
  std::vector<EnvEdit> edits = kSuiteEnvironment;
  edits.push_back({"REPORT_DIR", dir.path()});
  const std::string hook = dir / ("vorn" + std::string(executable_suffix()));
  std::filesystem::copy_file(AUTO_PICK_REPORTING_HOOK_EXE, hook);
  ProgramRun run = run_suite_case(hook, expected.name, edits);
  // The hook prints nothing, so only the clean-startup case fails; what
  // matters here is what the hook was given.
  EXPECT_EQ(read_file(dir / "payload"), expected.payload);
  const std::string env_text = read_file(dir / "env");
  std::vector<std::string> env;
  for (std::string_view line : split_lines(env_text)) env.emplace_back(line);
  // The suite sets VORN_HANDOFF_CHILD to "from-suite", yet the hook sees it only in the handoff
  // case, and there as "1": each case decides it itself.
  EXPECT_EQ(find_env(env, "VORN_HANDOFF_CHILD"), expected.handoff_child);
  EXPECT_EQ(find_env(env, "VORN_SESSION_ID"), expected.session_id);
  EXPECT_EQ(find_env(env, "ZEM_TRAMPOLINE_GUARD"), expected.trampoline_guard);
  // All three are set in the suite's environment and must never reach the hook, whatever the case.
  for (const char* removed : {"VORN_ECHO_COMMUNE", "VORN_SKIP_RESUME", "CLAUDE_CODE_TEAM_NAME"})
    EXPECT_EQ(find_env(env, removed), std::nullopt) << removed;

  // ZEM_HOME arrives replaced: the suite's "/suite/zem-home" gives way to a fresh home named
  // auto-pick-home-…, and HOME and USERPROFILE must point at that same directory.
  const std::optional<std::string> home = find_env(env, "ZEM_HOME");
  ASSERT_TRUE(home);
  EXPECT_TRUE(last_component(*home).starts_with("auto-pick-home-")) << *home;
  EXPECT_EQ(find_env(env, "HOME"), home);
  EXPECT_EQ(find_env(env, "USERPROFILE"), home);

  if (!expected.has_registry) {
    // The reporting hook writes vornery only when it finds a registry in its home, so its absence
    // here shows that the home was empty.
    EXPECT_FALSE(entry_exists(dir / "vornery")) << "the home was not empty";
    return;
  }
  // The hook's parent is the suite process, so the registry's pid and parent_pid must both equal
  // this value.
  const std::string pid = read_file(dir / "ppid");  // the suite's
  EXPECT_EQ(read_file(dir / "vornery"), "phase33-test-clear\n");
  EXPECT_EQ(read_file(dir / "ready"), "");
  EXPECT_EQ(
      read_file(dir / "info.json"),
      R"({"vorn_id":"phase33-test-clear","started":"2026-05-16 00:00:00 PDT","mode":"listen","pid":)" +
          pid +
          R"(,"session_id":"00000000-0000-4000-8000-000000000000","state":"live","parent_pid":)" +
          pid + "}");
}

// Only the clear row expects a registry, a session id taken from its payload rather than the
// suite's, and the trampoline guard set to "1".
INSTANTIATE_TEST_SUITE_P(
    Cases, ReceivedInput,
    ::testing::Values(
        Expected{"emits_auto_pick_on_clean_startup",
                 R"({"source":"startup","session_id":"00000000-0000-4000-8000-000000000000"})",
                 std::nullopt, "from-suite", std::nullopt, false},
        Expected{
            "rejects_kethra_wrapper_agent_type",
            R"({"source":"startup","agent_type":"kethra","session_id":"00000000-0000-4000-8000-000000000000"})",
            std::nullopt, "from-suite", std::nullopt, false},
        Expected{"rejects_silently_when_handoff_child",
                 R"({"source":"startup","session_id":"00000000-0000-4000-8000-000000000000"})", "1",
                 "from-suite", std::nullopt, false},
        Expected{"coexists_with_morvane_reorientation_on_clear",
                 R"({"source":"clear","session_id":"00000000-0000-4000-8000-000000000000"})",
                 std::nullopt, "00000000-0000-4000-8000-000000000000", "1", true}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace autopick
