#pragma once

// The rules a case can break, each as its failure message starts. Under
// CTest each is also the reason a failing case gives (its test's
// FAIL_REGULAR_EXPRESSION): cmake/case_rules.cmake reads them from here,
// one a line, with the case named after each ("setup": every case), in the
// order the case checks them. A rule holds no character that a regular
// expression would read otherwise.
namespace autopick {

// clang-format off
inline constexpr char kRuleExitedNonZero[] = "vorn plugin-session-start exited non-zero";  // emits_auto_pick_on_clean_startup
inline constexpr char kRuleNoEnvelope[] = "expected stdout to contain a hookSpecificOutput line with <zem-live-auto-pick>";  // emits_auto_pick_on_clean_startup
inline constexpr char kRuleEnvelopeEvent[] = "envelope must carry SessionStart hookEventName";  // emits_auto_pick_on_clean_startup
inline constexpr char kRuleEnvelopeTag[] = "envelope must contain <zem-live-auto-pick> tag";  // emits_auto_pick_on_clean_startup
inline constexpr char kRuleKethraStdout[] = "kethra-wrapper session must NOT emit <zem-live-auto-pick>";  // rejects_kethra_wrapper_agent_type
inline constexpr char kRuleKethraStderr[] = "kethra-wrapper rejection must be SILENT on stderr";  // rejects_kethra_wrapper_agent_type
inline constexpr char kRuleHandoffStdout[] = "VORN_HANDOFF_CHILD=1 must reject <zem-live-auto-pick> emission";  // rejects_silently_when_handoff_child
inline constexpr char kRuleHandoffStderr[] = "VORN_HANDOFF_CHILD=1 rejection must be SILENT on stderr";  // rejects_silently_when_handoff_child
inline constexpr char kRuleClearStdout[] = "source=clear must NOT emit <zem-live-auto-pick>";  // coexists_with_morvane_reorientation_on_clear
inline constexpr char kRuleClearStderr[] = "source=clear path must be SILENT on auto-pick stderr";  // coexists_with_morvane_reorientation_on_clear
inline constexpr char kRuleUnannounced[] = "BUILD_EXE_vorn is unset";  // setup
inline constexpr char kRuleNotBuilt[] = "vorn binary must be built";  // setup
inline constexpr char kRunContext[] = "failed to run vorn plugin-session-start";  // setup
inline constexpr char kRuleNoHome[] = "failed to create temporary home";  // setup
inline constexpr char kRuleNoFixture[] = "failed to write the live-session fixture";  // setup
inline constexpr char kRuleZemHome[] = "failed to point ZEM_HOME at the case's home";  // setup
// clang-format on

}  // namespace autopick
