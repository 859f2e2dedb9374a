#include "suite/support/zem_home_guard.h"

#include <exception>

#include "suite/platform/environment.h"
#include "suite/support/case_failure.h"
#include "suite/support/case_rules.h"
#include "suite/text/lossy_utf8.h"

namespace autopick {
namespace {
constexpr char kZemHome[] = "ZEM_HOME";
}

ZemHomeGuard::ZemHomeGuard(const std::string& home, SourceLocation where) {
  saved_ = get_env(kZemHome);
  if (saved_ && !is_valid_utf8(*saved_)) saved_.reset();
  try {
    set_env(kZemHome, home);
  } catch (const std::exception& e) {
    fail_step(kRuleZemHome, e, where);
  }
}

ZemHomeGuard::~ZemHomeGuard() {
  // A destructor cannot fail the case; setenv and unsetenv of a valid name
  // fail only when memory runs out.
  try {
    if (saved_)
      set_env(kZemHome, *saved_);
    else
      unset_env(kZemHome);
  } catch (const std::exception&) {
  }
}

}  // namespace autopick
