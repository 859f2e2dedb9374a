// The bundled stand-in hook keeps to the contract the suite checks.

#include <gtest/gtest.h>

#include "helpers/scratch.h"
#include "live_vorn_fixture.h"

namespace autopick {
namespace {

using namespace testing_support;

ProgramRun run_vorn(std::vector<std::string> args, std::string payload,
                    std::vector<EnvEdit> edits = {}) {
  return run_program(AUTO_PICK_VORN_EXE, std::move(args), std::move(edits), std::move(payload));
}

TEST(StandInVorn, RefusesAnUnknownSubcommand) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{}, {"plugin-session-end"}, {"plugin-session-start", "extra"}}) {
    ProgramRun run = run_vorn(args, "");
    EXPECT_EQ(run.status.code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("vorn: unknown subcommand"), std::string::npos) << run.err;
  }
}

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

TEST(StandInVorn, DoesNotAutoPickWhileALiveSessionRuns) {
  ScratchDir home;
  write_live_vorn(home.path(), "running", "another");
  ProgramRun run = run_vorn({"plugin-session-start"}, R"({"source":"startup","session_id":"s"})",
                            {{"ZEM_HOME", home.path()}, {"VORN_HANDOFF_CHILD", std::nullopt}});
  EXPECT_EQ(run.out.find("<zem-live-auto-pick>"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace autopick
