#pragma once

#include <string>

#include "suite/platform/filesystem.h"
#include "suite/support/source_location.h"

namespace autopick {

// The property of the runner's report that names what stayed of a case's
// home, when its removal left something.
inline constexpr char kHomeLeftBehind[] = "home_left_behind";

// A fresh, empty, owner-only directory under the platform's temporary
// directory, serving as the home of one case. Removed with its contents
// when destroyed; a failed removal leaves the case's verdict alone and is
// recorded as the property kHomeLeftBehind.
class TempHome {
 public:
  // Fails the case, at the caller's line, when the directory cannot be
  // created.
  explicit TempHome(SourceLocation where = SourceLocation::current());
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::string& path() const { return made_.path; }

 private:
  MadeDirectory made_;
};

}  // namespace autopick
