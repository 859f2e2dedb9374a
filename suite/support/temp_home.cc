#include "suite/support/temp_home.h"

#include <exception>

#include "suite/support/case_failure.h"
#include "suite/platform/filesystem.h"

namespace autopick {

TempHome::TempHome(SourceLocation where) {
  try {
    path_ = make_unique_directory(temp_root(), "auto-pick-home-");
  } catch (const std::exception& e) {
    fail_step("failed to create temporary home", e, where);
  }
}

TempHome::~TempHome() { remove_tree(path_); }

}  // namespace autopick
