/*
 * Edits and searches lists of NAME=VALUE environment entries, matching names with same_env_name.
 */
#include "suite/support/environment_edits.h"

#include <algorithm>

#include "suite/platform/environment.h"

namespace autopick {

std::vector<std::string> apply_env_edits(std::vector<std::string> entries,
                                         const std::vector<EnvEdit>& edits) {
  for (const EnvEdit& edit : edits) {
    // Every entry with the edit's name is removed before any new one is appended, so an edited
    // name appears at most once and a set moves it to the end.
    std::erase_if(entries, [&](const std::string& entry) {
      return same_env_name(env_entry_name(entry), edit.name);
    });
    if (edit.value) entries.push_back(edit.name + "=" + *edit.value);
  }
  return entries;
}

std::optional<std::string> find_env(const std::vector<std::string>& entries,
                                    std::string_view name) {
  for (const std::string& entry : entries) {
    const std::string_view variable = env_entry_name(entry);
    // An entry whose name spans the whole entry has no value to return and is skipped.
    if (variable.size() < entry.size() && same_env_name(variable, name))
      return entry.substr(variable.size() + 1);
  }
  return std::nullopt;
}

}  // namespace autopick
