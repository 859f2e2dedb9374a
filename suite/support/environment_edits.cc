#include "environment_edits.h"

#include <algorithm>

namespace autopick {

std::string_view entry_name(std::string_view entry) { return entry.substr(0, entry.find('=')); }

std::vector<std::string> apply_env_edits(std::vector<std::string> entries,
                                         const std::vector<EnvEdit>& edits) {
  for (const EnvEdit& edit : edits) {
    std::erase_if(entries,
                  [&](const std::string& entry) { return entry_name(entry) == edit.name; });
    if (edit.value) entries.push_back(edit.name + "=" + *edit.value);
  }
  return entries;
}

std::optional<std::string> find_env(const std::vector<std::string>& entries,
                                    std::string_view name) {
  for (const std::string& entry : entries) {
    if (entry.size() > name.size() && entry[name.size()] == '=' && entry.starts_with(name))
      return entry.substr(name.size() + 1);
  }
  return std::nullopt;
}

}  // namespace autopick
