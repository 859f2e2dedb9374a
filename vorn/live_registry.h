#pragma once

#include <optional>
#include <string>

#include "suite/platform/paths.h"

namespace vorn {

// The registry of live sessions: $ZEM_HOME/vornery/<vorn_id>/, each live
// session marked by a `ready` file and described by `info.json`.
class LiveRegistry {
 public:
  // Joined by the platform's separator: in a "\\?\" home on Windows, "/"
  // is part of a name, not a separator.
  explicit LiveRegistry(const std::string& zem_home)
      : root_(autopick::join_path(zem_home, "vornery")) {}

  bool empty() const;

  // The vorn_id of the live session bound to `session_id`, if any.
  std::optional<std::string> bound_to(const std::string& session_id) const;

 private:
  std::string root_;
};

}  // namespace vorn
