#pragma once

#include <optional>
#include <string>

#include "suite/support/hook_command.h"

namespace autopick {

// What a case did that a rerun by hand must do again: the home it made,
// the live session it placed there, and the hook run it made.
struct CaseTranscript {
  struct LiveVorn {
    std::string vorn_id;
    std::string session_id;
  };
  std::string home;
  std::optional<LiveVorn> live_vorn;
  std::optional<HookCommand> run;
};

// Keeps the transcript of the case running on this thread while it lives;
// outside one, the notes below go nowhere.
class TranscriptScope {
 public:
  TranscriptScope();
  ~TranscriptScope();
  TranscriptScope(const TranscriptScope&) = delete;
  TranscriptScope& operator=(const TranscriptScope&) = delete;

  const CaseTranscript& transcript() const { return transcript_; }

 private:
  CaseTranscript transcript_;
  CaseTranscript* outer_;
};

// What the scaffold tells the running case's transcript: the home made,
// the live session placed in it, the hook run as it is about to start.
void note_home(const std::string& home);
void note_live_vorn(const std::string& vorn_id, const std::string& session_id);
void note_run(const HookCommand& command);

}  // namespace autopick
