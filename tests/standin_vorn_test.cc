// The bundled stand-in hook keeps to the contract the suite checks.

#include <gtest/gtest.h>

#include "helpers/scratch.h"

namespace autopick {
namespace {

using namespace testing_support;

ProgramRun run_vorn(std::vector<std::string> args, std::string payload,
                    std::vector<EnvEdit> edits = {}) {
  return run_program(AUTO_PICK_VORN_EXE, std::move(args), std::move(edits), std::move(payload));
}

TEST(StandInVorn, RefusesAnUnknownSubcommand) {
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"plugin-session-end"},
                                        {"plugin-session-start", "extra"}}) {
    ProgramRun run = run_vorn(args, "");
    EXPECT_EQ(run.status.code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("vorn: unknown subcommand"), std::string::npos) << run.err;
  }
}

TEST(StandInVorn, RefusesAMalformedPayloadQuietlyAboutAutoPick) {
  ScratchDir home;
  for (std::string payload : {"", "{", "[]", R"({"source":"startup",})", R"({"source":"startup"} x)",
                              R"({"source":"\q"})"}) {
    ProgramRun run = run_vorn({"plugin-session-start"}, payload, {{"ZEM_HOME", home.path()}});
    EXPECT_EQ(run.status.code, 1) << payload;
    EXPECT_EQ(run.out, "") << payload;
    EXPECT_NE(run.err.find("malformed payload"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("auto-pick"), std::string::npos) << run.err;
  }
}

TEST(StandInVorn, PrintsTheAutoPickEnvelopeOnACleanStartup) {
  ScratchDir home;
  ProgramRun run = run_vorn({"plugin-session-start"},
                            R"({"source":"startup","session_id":"00000000-0000-4000-8000-000000000000"})",
                            {{"ZEM_HOME", home.path()}, {"VORN_HANDOFF_CHILD", std::nullopt}});
  EXPECT_TRUE(run.status.success());
  EXPECT_EQ(run.out,
            R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"<zem-live-auto-pick>\nNo live vorn session is running. Session 00000000-0000-4000-8000-000000000000 will take the next live session that starts.\n</zem-live-auto-pick>"}})"
            "\n");
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace autopick
