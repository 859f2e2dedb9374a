/*
 * Routes the scaffold's notes to the transcript of the innermost TranscriptScope on the calling
 * thread. Scopes nest, and each restores the one it replaced when it is destroyed; a note made
 * with no scope is dropped.
 */
#include "suite/support/case_transcript.h"

namespace autopick {
namespace {

thread_local CaseTranscript* current = nullptr;

}  // namespace

TranscriptScope::TranscriptScope() : outer_(current) { current = &transcript_; }

TranscriptScope::~TranscriptScope() { current = outer_; }

void note_home(const std::string& home) {
  if (current != nullptr) current->home = home;
}

void note_live_vorn(const std::string& vorn_id, const std::string& session_id) {
  if (current != nullptr) current->live_vorn = CaseTranscript::LiveVorn{vorn_id, session_id};
}

void note_run(const HookCommand& command) {
  if (current != nullptr) current->run = command;
}

}  // namespace autopick
