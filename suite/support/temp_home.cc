#include "suite/support/temp_home.h"

#include <gtest/gtest.h>

#include <exception>
#include <utility>

#include "suite/platform/filesystem.h"
#include "suite/support/case_failure.h"
#include "suite/support/case_rules.h"
#include "suite/support/case_transcript.h"
#include "suite/text/report_text.h"

namespace autopick {

TempHome::TempHome(SourceLocation where) {
  try {
    made_ = make_unique_directory(temp_root(), "auto-pick-home-");
  } catch (const std::exception& e) {
    fail_step(kRuleNoHome, e, where);
  }
  note_home(made_.path);
}

// Removal checks that the path still leads to the directory made here: a
// hook may have swapped its home for a link to somewhere else. A home that
// stays does not change the case's verdict; the runner's report says what
// stayed and why, as a property of the case, and nothing reaches the
// suite's own output.
TempHome::~TempHome() {
  const std::string left = remove_tree(std::move(made_));
  if (left.empty()) return;
  try {
    testing::Test::RecordProperty(kHomeLeftBehind, as_report_text(left));
  } catch (const std::exception&) {
    // Out of memory: the report goes without the note.
  }
}

}  // namespace autopick
