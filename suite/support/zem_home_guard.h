#pragma once

#include <optional>
#include <string>

#include "suite/support/source_location.h"

namespace autopick {

// Points the suite's own ZEM_HOME at a case's home, and on destruction puts
// back what was there: the same text, or no variable at all. A value that
// is not valid UTF-8 is remembered as absent. Needs env_lock held.
class ZemHomeGuard {
 public:
  // Fails the case, at the caller's line, when the environment cannot be
  // changed.
  explicit ZemHomeGuard(const std::string& home, SourceLocation where = SourceLocation::current());
  ~ZemHomeGuard();
  ZemHomeGuard(const ZemHomeGuard&) = delete;
  ZemHomeGuard& operator=(const ZemHomeGuard&) = delete;

 private:
  std::optional<std::string> saved_;
};

}  // namespace autopick
