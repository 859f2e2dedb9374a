#include "suite/support/temp_home.h"

#include <exception>

#include "suite/platform/filesystem.h"
#include "suite/support/case_failure.h"

namespace autopick {

TempHome::TempHome(SourceLocation where) {
  try {
    made_ = make_unique_directory(temp_root(), "auto-pick-home-");
  } catch (const std::exception& e) {
    fail_step("failed to create temporary home", e, where);
  }
}

// Removal checks that the path still leads to the directory made here: a
// hook may have swapped its home for a link to somewhere else.
TempHome::~TempHome() { remove_tree(made_.path, made_.identity); }

}  // namespace autopick
