#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "suite/support/case_transcript.h"

namespace autopick {

// The property of the runner's report that holds, for a failing case, a
// script that runs its hook again as the case ran it.
inline constexpr char kReproduce[] = "reproduce";

// A POSIX sh script that runs the hook of `transcript` as the case `test`
// ran it from `working_directory`: in a fresh home under $TMPDIR holding
// the case's live session, with the case's environment edits over the
// caller's environment, the same launcher, program and arguments, and the
// payload on standard input byte for byte. Its output and exit status are
// the hook's. When it ends it removes what it made, while that is still
// what it made, and keeps a home that holds more, naming it on stderr.
// Nothing when the case ran no hook.
std::optional<std::string> reproduce_script(std::string_view test, const CaseTranscript& transcript,
                                            const std::string& working_directory);

}  // namespace autopick
