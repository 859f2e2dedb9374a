// The bundled stand-in hook keeps to the contract the suite checks.

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <stdexcept>

#include "suite/platform/filesystem.h"
#include "suite/support/live_vorn_fixture.h"
#include "tests/helpers/scratch.h"

namespace autopick {
namespace {

using namespace testing_support;

// The session id that kStartup, kClear and the expected envelopes also spell out literally; the
// prepare helpers bind live sessions to it through write_live_vorn, so changing it means changing
// those strings too.
constexpr char kSession[] = "00000000-0000-4000-8000-000000000000";
// The startup payload: per the table it earns the auto-pick envelope when no live session runs,
// and empty output when one does.
const std::string kStartup =
    R"({"source":"startup","session_id":"00000000-0000-4000-8000-000000000000"})";
// The clear payload: it earns a reorientation when a ready live session is bound to kSession, and
// empty output otherwise.
const std::string kClear =
    R"({"source":"clear","session_id":"00000000-0000-4000-8000-000000000000"})";

// The exact stdout of a clean startup, trailing newline included, since the test compares stdout
// byte for byte.
const std::string kAutoPickEnvelope =
    R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"<zem-live-auto-pick>\nNo live vorn session is running. Session 00000000-0000-4000-8000-000000000000 will take the next live session that starts.\n</zem-live-auto-pick>"}})"
    "\n";

// Only the second live session is bound to kSession, so the reorientation must name
// "phase33-test-clear" and not just any live session it finds.
void two_live_sessions(const ScratchDir& home) {
  write_live_vorn(home.path(), "other-session", "someone-else");
  write_live_vorn(home.path(), "phase33-test-clear", kSession);
}

// Bound to another session, yet enough to make startup_while_a_live_session_runs print nothing.
void a_live_session_of_another(const ScratchDir& home) {
  write_live_vorn(home.path(), "running", "another");
}

// The live session bound to the test session, under a name outside ASCII,
// which Windows keeps in UTF-16 and must come back as UTF-8.
void a_live_session_named_outside_ascii(const ScratchDir& home) {
  write_live_vorn(home.path(), "sessi\xc3\xb3n-\xce\xa9", kSession);
}

// A session folder bound to the test session, but without its `ready`.
void a_session_not_yet_ready(const ScratchDir& home) {
  // Only info.json is written, and the row using this expects exit 0 with empty output, so a
  // folder without ready does not count as live.
  const std::string dir = home / "vornery/starting";
  create_directories(dir);
  write_file(join_path(dir, "info.json"),
             R"({"session_id":"00000000-0000-4000-8000-000000000000"})");
}

// A live session bound to the test session under a name that is not UTF-8.
void session_with_a_bad_name(const ScratchDir& home) {
#if defined(_WIN32)
  // GTEST_SKIP only returns from this helper; the test body checks IsSkipped() afterwards so that
  // the program is never run.
  GTEST_SKIP() << "a Windows file name is UTF-16 and cannot hold these bytes";
#endif
  // A 0xFF byte never occurs in UTF-8, so this folder name cannot be valid UTF-8.
  const std::string dir = home / "vornery/bad\xFF";
  create_directories(dir);
  // Both ready and info.json exist, so the session counts as live and the hook gets as far as
  // reading the name, which the row expects to fail with exit 1.
  write_file(dir + "/ready", "");
  write_file(dir + "/info.json", R"({"session_id":"00000000-0000-4000-8000-000000000000"})");
}

// A live session whose info.json is a FIFO nobody writes to.
void session_described_by_a_fifo([[maybe_unused]] const ScratchDir& home) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no FIFOs in its file system";
#else
  // A normal live session is made first, then its info.json is replaced by a FIFO; opening a FIFO
  // for reading blocks until a writer appears, and the row expects exit 0 with no output rather
  // than a hang.
  write_live_vorn(home.path(), "fifo", kSession);
  const std::string info = home / "vornery/fifo/info.json";
  // unlink comes first because mkfifo fails on an existing path; throwing fails the case instead
  // of letting it run against an ordinary file.
  if (::unlink(info.c_str()) != 0 || ::mkfifo(info.c_str(), 0600) != 0)
    throw std::runtime_error("cannot make a FIFO at " + info);
#endif
}

// One case of the table: the arguments, the stdin payload, an optional setup of the scratch home,
// extra environment edits, and the expected exit code, stdout and stderr.
struct Row {
  const char* label;
  std::vector<std::string> args;
  std::string payload;
  void (*prepare)(const ScratchDir& home);  // may be null
  // Applied after the test's own edits, which is how the hand-off rows give VORN_HANDOFF_CHILD a
  // value again after the base edit removes it.
  std::vector<EnvEdit> edits;
  // Compared as the text "exit status: N" that describe() gives, not as a bare number.
  int exit_code;
  std::string out;
  std::string err;  // all of stderr, or, ending in "...", how it starts
};

// Lets gtest show a failing row by its label instead of dumping the struct's bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.label; }

class StandInVorn : public ::testing::TestWithParam<Row> {};

TEST_P(StandInVorn, PrintsExactlyWhatTheContractAllows) {
  const Row& row = GetParam();
  // A fresh scratch home per row, used as ZEM_HOME, so live sessions written for one row never
  // reach another.
  ScratchDir home;
  if (row.prepare) row.prepare(home);
  // Reached when prepare called GTEST_SKIP: the skip only returned from prepare, so without this
  // check the program would still run.
  if (IsSkipped()) return;
  // ZEM_HOME points the hook at the scratch home; the nullopt edit drops any inherited
  // VORN_HANDOFF_CHILD so that an outer setting cannot silence the hook.
  std::vector<EnvEdit> edits{{"ZEM_HOME", home.path()}, {"VORN_HANDOFF_CHILD", std::nullopt}};
  edits.insert(edits.end(), row.edits.begin(), row.edits.end());
  ProgramRun run = run_program(AUTO_PICK_VORN_EXE, row.args, edits, row.payload);
  // stderr is printed on a mismatch, since it usually says why the exit code differs.
  EXPECT_EQ(describe(run.status), "exit status: " + std::to_string(row.exit_code)) << run.err;
  EXPECT_EQ(run.out, row.out);
  // A trailing "..." asks for a prefix match only: substr drops the three dots, so "malformed
  // payload on stdin: ..." accepts any parser detail after the colon.
  if (row.err.ends_with("..."))
    EXPECT_TRUE(run.err.starts_with(row.err.substr(0, row.err.size() - 3))) << run.err;
  else
    EXPECT_EQ(run.err, row.err);
  // No row may let "auto-pick" reach stderr, not even rows that only check how stderr starts.
  EXPECT_EQ(run.err.find("auto-pick"), std::string::npos) << run.err;
}

const std::vector<std::string> kHook{"plugin-session-start"};

// Each Row becomes its own case, named by its label through the last lambda, so labels must be
// unique and usable as gtest names.
INSTANTIATE_TEST_SUITE_P(
    Table, StandInVorn,
    ::testing::Values(
        // What the suite's cases rely on.
        Row{"clean_startup_gets_the_auto_pick_envelope",
            kHook,
            kStartup,
            nullptr,
            {},
            0,
            kAutoPickEnvelope,
            ""},
        Row{"kethra_wrapper_gets_nothing",
            kHook,
            R"({"source":"startup","agent_type":"kethra","session_id":"s"})",
            nullptr,
            {},
            0,
            "",
            ""},
        Row{"handoff_child_gets_nothing",
            kHook,
            kStartup,
            nullptr,
            {{"VORN_HANDOFF_CHILD", "1"}},
            0,
            "",
            ""},
        Row{"cleared_session_bound_to_a_live_one_is_reoriented",
            kHook,
            kClear,
            two_live_sessions,
            {},
            0,
            R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"<morvane-reorientation vorn_id=\"phase33-test-clear\">\nThe conversation was cleared. Live session phase33-test-clear is still bound to session 00000000-0000-4000-8000-000000000000.\n</morvane-reorientation>"}})"
            "\n",
            ""},
        // Only "1" marks a hand-off child.
        Row{"live_session_named_outside_ascii",
            kHook,
            kClear,
            a_live_session_named_outside_ascii,
            {},
            0,
            "{\"hookSpecificOutput\":{\"hookEventName\":\"SessionStart\",\"additionalContext\":\"<"
            "morvane-reorientation vorn_id=\\\"sessi\xc3\xb3n-\xce\xa9\\\">\\nThe conversation was "
            "cleared. Live session sessi\xc3\xb3n-\xce\xa9 is still bound to session "
            "00000000-0000-4000-8000-000000000000.\\n</morvane-reorientation>\"}}\n",
            ""},
        Row{"handoff_zero_is_no_handoff",
            kHook,
            kStartup,
            nullptr,
            {{"VORN_HANDOFF_CHILD", "0"}},
            0,
            kAutoPickEnvelope,
            ""},
        Row{"handoff_empty_is_no_handoff",
            kHook,
            kStartup,
            nullptr,
            {{"VORN_HANDOFF_CHILD", ""}},
            0,
            kAutoPickEnvelope,
            ""},
        // Sessions that must never be auto-picked.
        Row{"clear_without_a_live_session", kHook, kClear, nullptr, {}, 0, "", ""},
        Row{"clear_bound_to_a_session_without_ready",
            kHook,
            kClear,
            a_session_not_yet_ready,
            {},
            0,
            "",
            ""},
        Row{"resume", kHook, R"({"source":"resume","session_id":"s"})", nullptr, {}, 0, "", ""},
        Row{"startup_while_a_live_session_runs",
            kHook,
            kStartup,
            a_live_session_of_another,
            {},
            0,
            "",
            ""},
        // Commands and payloads it refuses.
        Row{"no_subcommand",
            {},
            "",
            nullptr,
            {},
            2,
            "",
            "vorn: unknown subcommand; usage: vorn plugin-session-start\n"},
        Row{"another_subcommand",
            {"plugin-session-end"},
            "",
            nullptr,
            {},
            2,
            "",
            "vorn: unknown subcommand 'plugin-session-end'; usage: vorn plugin-session-start\n"},
        Row{"an_extra_argument",
            {"plugin-session-start", "extra"},
            "",
            nullptr,
            {},
            2,
            "",
            "vorn: unknown subcommand 'plugin-session-start'; usage: vorn plugin-session-start\n"},
        Row{"empty_payload",
            kHook,
            "",
            nullptr,
            {},
            1,
            "",
            "vorn plugin-session-start: malformed payload on stdin: ..."},
        Row{"unterminated_object",
            kHook,
            "{",
            nullptr,
            {},
            1,
            "",
            "vorn plugin-session-start: malformed payload on stdin: ..."},
        Row{"an_array",
            kHook,
            "[]",
            nullptr,
            {},
            1,
            "",
            "vorn plugin-session-start: malformed payload on stdin: ..."},
        Row{"trailing_comma",
            kHook,
            R"({"source":"startup",})",
            nullptr,
            {},
            1,
            "",
            "vorn plugin-session-start: malformed payload on stdin: ..."},
        Row{"text_after_the_object",
            kHook,
            R"({"source":"startup"} x)",
            nullptr,
            {},
            1,
            "",
            "vorn plugin-session-start: malformed payload on stdin: ..."},
        // Ctrl-Z is a byte like any other, not the end of input.
        Row{"ctrl_z_after_the_object",
            kHook,
            kStartup + "\x1a",
            nullptr,
            {},
            1,
            "",
            "vorn plugin-session-start: malformed payload on stdin: ..."},
        Row{"bad_escape",
            kHook,
            R"({"source":"\q"})",
            nullptr,
            {},
            1,
            "",
            "vorn plugin-session-start: malformed payload on stdin: ..."},
        Row{"lone_low_surrogate",
            kHook,
            R"({"source":"startup","session_id":"\udc00"})",
            nullptr,
            {},
            1,
            "",
            "vorn plugin-session-start: malformed payload on stdin: unpaired surrogate ..."},
        // Input it cannot serve ends in a message and a failed exit, never
        // a crash or a hang.
        Row{"session_id_not_utf8",
            kHook,
            "{\"source\":\"startup\",\"session_id\":\"\xFF\"}",
            nullptr,
            {},
            1,
            "",
            "vorn plugin-session-start: malformed payload on stdin: text is not valid UTF-8 ..."},
        Row{"cleared_session_id_not_utf8",
            kHook,
            "{\"source\":\"clear\",\"session_id\":\"a\xC0\x80\"}",
            nullptr,
            {},
            1,
            "",
            "vorn plugin-session-start: malformed payload on stdin: text is not valid UTF-8 ..."},
        Row{"live_session_name_not_utf8",
            kHook,
            kClear,
            session_with_a_bad_name,
            {},
            1,
            "",
            "vorn plugin-session-start: the live session bound to this session has a name that "
            "is not UTF-8\n"},
        Row{"info_json_is_a_fifo", kHook, kClear, session_described_by_a_fifo, {}, 0, "", ""}),
    [](const auto& row) { return std::string(row.param.label); });

struct HomeForm {
  const char* label;
  const char* prefix;  // put before the scratch folder's path
  const char* name;    // of the home in the scratch folder
  // Rows marked so are skipped everywhere except Windows.
  bool windows_only;
};

class StandInVornHome : public ::testing::TestWithParam<HomeForm> {};

// The stand-in must find the live session in each form of home the suite
// can hand it: on Windows, a home outside the ANSI code page (a user
// folder named in Japanese, say), not a copy with "?" for what the code
// page lacks; and a "\\?\" home, which the suite makes when TMP is one.
TEST_P(StandInVornHome, IsTheHomeItReads) {
#if !defined(_WIN32)
  // The skip is compiled only off Windows, so on Windows every form runs.
  if (GetParam().windows_only) GTEST_SKIP() << "a path form of Windows";
#endif
  ScratchDir scratch;
  // The prefix goes in front of the whole path, so "\\?\" followed by an absolute scratch path
  // ending in home yields a verbatim Windows path.
  const std::string home = GetParam().prefix + (scratch / GetParam().name);
  create_directories(home);
  write_live_vorn(home, "phase33-test-clear", kSession);
  // The same base edits as the table test, so the home chosen here is the only one the hook can
  // read.
  const std::vector<EnvEdit> edits{{"ZEM_HOME", home}, {"VORN_HANDOFF_CHILD", std::nullopt}};

  // Only a hook that read this very home can name "phase33-test-clear" in its reorientation.
  ProgramRun clear = run_program(AUTO_PICK_VORN_EXE, kHook, edits, kClear);
  EXPECT_TRUE(clear.status.success()) << clear.err;
  EXPECT_NE(clear.out.find(R"(<morvane-reorientation vorn_id=\"phase33-test-clear\">)"),
            std::string::npos)
      << clear.out;

  // Same home, startup payload: the session written above is live, so nothing may be printed.
  ProgramRun startup = run_program(AUTO_PICK_VORN_EXE, kHook, edits, kStartup);
  EXPECT_TRUE(startup.status.success()) << startup.err;
  EXPECT_EQ(startup.out, "") << "a live session is running";
}

// The first form's name is UTF-8 outside ASCII and runs on every platform; the verbatim form runs
// only on Windows.
INSTANTIATE_TEST_SUITE_P(Table, StandInVornHome,
                         ::testing::Values(HomeForm{"outside_the_ansi_code_page", "",
                                                    "d\xc3\xafr \xce\xa9 \xe6\x97\xa5\xe6\x9c\xac",
                                                    false},
                                           HomeForm{"verbatim", "\\\\?\\", "home", true}),
                         [](const auto& row) { return std::string(row.param.label); });

#if !defined(_WIN32)
// With stdout sent to /dev/full every write fails with ENOSPC, so the envelope a clean startup
// prints cannot be written, and the hook must say so with exit 1 instead of 0.
TEST(StandInVornOutput, AWriteThatFailsEndsInAFailedExit) {
  ScratchDir home;
  ProgramRun run = run_program(AUTO_PICK_VORN_EXE, kHook,
                               {{"ZEM_HOME", home.path()}, {"VORN_HANDOFF_CHILD", std::nullopt}},
                               kStartup, "exec >/dev/full");
  EXPECT_EQ(describe(run.status), "exit status: 1") << run.err;
}

TEST(StandInVornMemory, RunningOutIsAMessageNotACrash) {
  // Skipped there because a sanitizer's runtime or an emulator cannot work inside a 64 MiB address
  // space.
  if (kSanitized || kEmulated)
    GTEST_SKIP() << "a sanitizer's runtime, or an emulator, needs the address space";
  // A payload larger than the 64 MiB of address space the hook may use.
  ProgramRun run = run_program(AUTO_PICK_VORN_EXE, {"plugin-session-start"}, {},
                               std::string(80u << 20, ' '), "ulimit -v 65536");
  EXPECT_EQ(describe(run.status), "exit status: 1") << run.err;
  // Running out must end in this exact message and exit 1, not in an abort or a crash.
  EXPECT_EQ(run.err, "vorn plugin-session-start: out of memory\n");
}
#endif

}  // namespace
}  // namespace autopick
