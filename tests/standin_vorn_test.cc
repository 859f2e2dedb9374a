// The bundled stand-in hook keeps to the contract the suite checks.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "filesystem.h"
#include "helpers/scratch.h"
#include "live_vorn_fixture.h"

namespace autopick {
namespace {

using namespace testing_support;

// Runs the built hook binary with these arguments, the payload on stdin, and the environment
// edits.
ProgramRun run_vorn(std::vector<std::string> args, std::string payload,
                    std::vector<EnvEdit> edits = {}) {
  return run_program(AUTO_PICK_VORN_EXE, std::move(args), std::move(edits), std::move(payload));
}

// No argument, another subcommand name, and a trailing extra argument all exit 2, print nothing on
// stdout, and name the problem on stderr.
TEST(StandInVorn, RefusesAnUnknownSubcommand) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{}, {"plugin-session-end"}, {"plugin-session-start", "extra"}}) {
    ProgramRun run = run_vorn(args, "");
    EXPECT_EQ(run.status.code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("vorn: unknown subcommand"), std::string::npos) << run.err;
  }
}

// The payloads are empty, truncated, a non-object, with a trailing comma, with trailing junk, and
// with an invalid escape. Each must exit 1 and say "malformed payload" without mentioning
// auto-pick.
TEST(StandInVorn, RefusesAMalformedPayloadQuietlyAboutAutoPick) {
  ScratchDir home;
  for (std::string payload : {"", "{", "[]", R"({"source":"startup",})",
                              R"({"source":"startup"} x)", R"({"source":"\q"})"}) {
    ProgramRun run = run_vorn({"plugin-session-start"}, payload, {{"ZEM_HOME", home.path()}});
    EXPECT_EQ(run.status.code, 1) << payload;
    EXPECT_EQ(run.out, "") << payload;
    EXPECT_NE(run.err.find("malformed payload"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("auto-pick"), std::string::npos) << run.err;
  }
}

// The home is empty, so no live session exists. The expected output is one JSON line with the
// payload's session id inside the tag, and VORN_HANDOFF_CHILD is removed so an inherited value
// cannot silence the hook.
TEST(StandInVorn, PrintsTheAutoPickEnvelopeOnACleanStartup) {
  ScratchDir home;
  ProgramRun run =
      run_vorn({"plugin-session-start"},
               R"({"source":"startup","session_id":"00000000-0000-4000-8000-000000000000"})",
               {{"ZEM_HOME", home.path()}, {"VORN_HANDOFF_CHILD", std::nullopt}});
  EXPECT_TRUE(run.status.success());
  EXPECT_EQ(
      run.out,
      R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"<zem-live-auto-pick>\nNo live vorn session is running. Session 00000000-0000-4000-8000-000000000000 will take the next live session that starts.\n</zem-live-auto-pick>"}})"
      "\n");
  EXPECT_EQ(run.err, "");
}

// Each row gets a fresh home. Its edits are appended after the base ones, so the handoff row's "1"
// follows the removal of VORN_HANDOFF_CHILD. Every row must exit 0 with both streams empty.
TEST(StandInVorn, StaysSilentForSessionsThatMustNotBeAutoPicked) {
  struct Row {
    const char* label;
    std::string payload;
    std::vector<EnvEdit> edits;
  };
  const Row rows[] = {
      {"kethra", R"({"source":"startup","agent_type":"kethra","session_id":"s"})", {}},
      {"handoff", R"({"source":"startup","session_id":"s"})", {{"VORN_HANDOFF_CHILD", "1"}}},
      {"clear_without_live_session", R"({"source":"clear","session_id":"s"})", {}},
      {"resume", R"({"source":"resume","session_id":"s"})", {}},
  };
  for (const Row& row : rows) {
    ScratchDir home;
    std::vector<EnvEdit> edits{{"ZEM_HOME", home.path()}, {"VORN_HANDOFF_CHILD", std::nullopt}};
    edits.insert(edits.end(), row.edits.begin(), row.edits.end());
    ProgramRun run = run_vorn({"plugin-session-start"}, row.payload, edits);
    EXPECT_TRUE(run.status.success()) << row.label;
    EXPECT_EQ(run.out, "") << row.label;
    EXPECT_EQ(run.err, "") << row.label;
  }
}

// Of the two live sessions, only phase33-test-clear is bound to the payload's id, so it is the one
// the reorientation must name.
TEST(StandInVorn, ReorientsAClearedSessionBoundToALiveOne) {
  ScratchDir home;
  write_live_vorn(home.path(), "other-session", "someone-else");
  write_live_vorn(home.path(), "phase33-test-clear", "00000000-0000-4000-8000-000000000000");
  ProgramRun run =
      run_vorn({"plugin-session-start"},
               R"({"source":"clear","session_id":"00000000-0000-4000-8000-000000000000"})",
               {{"ZEM_HOME", home.path()}});
  EXPECT_TRUE(run.status.success());
  EXPECT_EQ(
      run.out,
      R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"<morvane-reorientation vorn_id=\"phase33-test-clear\">\nThe conversation was cleared. Live session phase33-test-clear is still bound to session 00000000-0000-4000-8000-000000000000.\n</morvane-reorientation>"}})"
      "\n");
  EXPECT_EQ(run.err, "");
}

// A live session bound to another session still blocks auto-pick. Only the tag's absence is
// checked, not the exit status.
TEST(StandInVorn, DoesNotAutoPickWhileALiveSessionRuns) {
  ScratchDir home;
  write_live_vorn(home.path(), "running", "another");
  ProgramRun run = run_vorn({"plugin-session-start"}, R"({"source":"startup","session_id":"s"})",
                            {{"ZEM_HOME", home.path()}, {"VORN_HANDOFF_CHILD", std::nullopt}});
  EXPECT_EQ(run.out.find("<zem-live-auto-pick>"), std::string::npos) << run.out;
}

// Inputs the stand-in cannot serve end in a message and a failed exit, never
// a crash or a hang, and never with auto-pick on stderr.
struct BadInput {
  // Used both as the generated test name and by PrintTo.
  const char* label;
  std::string payload;
  void (*prepare)(const ScratchDir& home);  // may be null
  // Compared through describe's text, so a run that ends in any other way shows a differing
  // message with stderr attached.
  int exit_code;
  const char* stderr_part;  // empty: stderr stays empty
};

// Makes GoogleTest print a row by its label instead of dumping its bytes.
void PrintTo(const BadInput& row, std::ostream* os) { *os << row.label; }

// Shared by the rows that need the clear path to look up a bound live session.
const std::string kClearPayload =
    R"({"source":"clear","session_id":"00000000-0000-4000-8000-000000000000"})";

// A live session bound to the test session under a name that is not UTF-8.
void session_with_a_bad_name(const ScratchDir& home) {
  // Built by hand because the session's name ends in byte 0xFF. It uses the
  // vornery/<name>/info.json layout that the FIFO helper also relies on, plus a ready file, and
  // binds info.json to the payload's session id.
  const std::string dir = home / "vornery/bad\xFF";
  create_directories(dir);
  write_file(dir + "/ready", "");
  write_file(dir + "/info.json", R"({"session_id":"00000000-0000-4000-8000-000000000000"})");
}

// A live session whose info.json is a FIFO nobody writes to.
void session_described_by_a_fifo(const ScratchDir& home) {
  // The info.json file is unlinked first because mkfifo fails on an existing path. Any failure
  // throws, so a half-prepared home is never tested.
  write_live_vorn(home.path(), "fifo", "00000000-0000-4000-8000-000000000000");
  const std::string info = home / "vornery/fifo/info.json";
  if (::unlink(info.c_str()) != 0 || ::mkfifo(info.c_str(), 0600) != 0)
    throw std::runtime_error("cannot make a FIFO at " + info);
}

class StandInVornBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(StandInVornBadInput, FailsWithAMessageAndNeverMentionsAutoPick) {
  const BadInput& row = GetParam();
  ScratchDir home;
  // Rows that only vary the payload leave prepare null.
  if (row.prepare) row.prepare(home);
  ProgramRun run = run_vorn({"plugin-session-start"}, row.payload,
                            {{"ZEM_HOME", home.path()}, {"VORN_HANDOFF_CHILD", std::nullopt}});
  EXPECT_EQ(describe(run.status), "exit status: " + std::to_string(row.exit_code)) << run.err;
  EXPECT_EQ(run.out, "");
  // An empty stderr_part means stderr must be empty; otherwise it must appear as a substring.
  if (*row.stderr_part == '\0')
    EXPECT_EQ(run.err, "");
  else
    EXPECT_NE(run.err.find(row.stderr_part), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("auto-pick"), std::string::npos) << run.err;
}

// \xC0\x80 is an overlong two-byte form, which is invalid UTF-8 like a lone \xFF. The bad-name row
// expects the whole line with its newline. The FIFO row expects exit 0 with nothing printed, so
// the hook must not block on it.
INSTANTIATE_TEST_SUITE_P(
    Table, StandInVornBadInput,
    ::testing::Values(
        BadInput{"session_id_not_utf8", "{\"source\":\"startup\",\"session_id\":\"\xFF\"}", nullptr,
                 1,
                 "vorn plugin-session-start: malformed payload on stdin: text is not valid UTF-8"},
        BadInput{"clear_session_id_not_utf8", "{\"source\":\"clear\",\"session_id\":\"a\xC0\x80\"}",
                 nullptr, 1, "malformed payload"},
        BadInput{"live_session_name_not_utf8", kClearPayload, session_with_a_bad_name, 1,
                 "vorn plugin-session-start: the live session bound to this session has a name "
                 "that is not UTF-8\n"},
        BadInput{"info_json_is_a_fifo", kClearPayload, session_described_by_a_fifo, 0, ""}),
    [](const auto& info) { return std::string(info.param.label); });

// ulimit -v 65536 allows 65536 KiB, which is 64 MiB. The payload is 80u << 20 bytes, 80 MiB, so
// reading it must fail. The expected result is exactly one stderr line and exit 1.
TEST(StandInVorn, RunningOutOfMemoryIsAMessageNotACrash) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer's runtime needs the address space";
  // A payload larger than the 64 MiB of address space the hook may use.
  ProgramRun run = run_program(AUTO_PICK_VORN_EXE, {"plugin-session-start"}, {},
                               std::string(80u << 20, ' '), "ulimit -v 65536");
  EXPECT_EQ(describe(run.status), "exit status: 1") << run.err;
  EXPECT_EQ(run.err, "vorn plugin-session-start: out of memory\n");
}

}  // namespace
}  // namespace autopick
