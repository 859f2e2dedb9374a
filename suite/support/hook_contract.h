#pragma once

#include <string_view>

// What the suite fixes of the session-start hook it plays host to.
namespace autopick {

inline constexpr char kHookExecutable[] = "vorn";
inline constexpr char kHookSubcommand[] = "plugin-session-start";

inline constexpr char TEST_SESSION_ID[] = "00000000-0000-4000-8000-000000000000";

// The clean-startup payload: compact JSON, no trailing newline.
inline constexpr std::string_view STARTUP_PAYLOAD =
    R"({"source":"startup","session_id":"00000000-0000-4000-8000-000000000000"})";

// The tag is searched for with its brackets on stdout, the bare word on stderr.
inline constexpr std::string_view kAutoPickTag = "<zem-live-auto-pick>";
inline constexpr std::string_view kAutoPickTagName = "zem-live-auto-pick";
inline constexpr std::string_view kAutoPickWord = "auto-pick";
inline constexpr std::string_view kEnvelopeKey = "hookSpecificOutput";
inline constexpr std::string_view kSessionStartEvent = R"("hookEventName":"SessionStart")";

// Every case's child sees its home in these.
inline constexpr const char* kHomeVariables[] = {"ZEM_HOME", "HOME", "USERPROFILE"};

// Variables that would steer the hook away from the case's scenario; a case
// that wants one sets it again after vorn_cmd.
inline constexpr const char* kClearedVariables[] = {
    "VORN_HANDOFF_CHILD", "ZEM_TRAMPOLINE_GUARD",  "VORN_ECHO_COMMUNE",
    "VORN_SKIP_RESUME",   "CLAUDE_CODE_TEAM_NAME",
};

}  // namespace autopick
