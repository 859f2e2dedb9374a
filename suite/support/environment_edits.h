#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace autopick {

// Set a variable to a value, or remove it (no value).
struct EnvEdit {
  std::string name;
  std::optional<std::string> value;

  bool operator==(const EnvEdit&) const = default;
};

// Applies `edits` in order over `entries` ("NAME=VALUE" each): the last edit
// of a name wins, and a set after a remove leaves the variable set. Names
// compare as the platform compares them (same_env_name).
std::vector<std::string> apply_env_edits(std::vector<std::string> entries,
                                         const std::vector<EnvEdit>& edits);

// The value of `name` in `entries`, or nothing.
std::optional<std::string> find_env(const std::vector<std::string>& entries, std::string_view name);

}  // namespace autopick
