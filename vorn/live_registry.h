#pragma once

#include <optional>
#include <string>

namespace vorn {

// The registry of live sessions: $ZEM_HOME/vornery/<vorn_id>/, each live
// session marked by a `ready` file and described by `info.json`.
class LiveRegistry {
 public:
  explicit LiveRegistry(std::string zem_home) : root_(std::move(zem_home) + "/vornery") {}

  bool empty() const;

  // The vorn_id of the live session bound to `session_id`, if any.
  std::optional<std::string> bound_to(const std::string& session_id) const;

 private:
  std::string root_;
};

}  // namespace vorn
