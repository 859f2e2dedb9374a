/*
 * Wraps the C library's environment calls, reading the list straight from environ; here every
 * value passes and names compare byte for byte.
 */
#include "suite/platform/environment.h"

#include <cstdlib>

#include "suite/platform/system_error.h"

extern char** environ;

namespace autopick {

std::optional<std::string> get_env(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void set_env(const std::string& name, const std::string& value) {
  // The third argument, 1, replaces a value that is already set.
  if (::setenv(name.c_str(), value.c_str(), 1) != 0) throw errno_error("setenv " + name);
}

void unset_env(const std::string& name) {
  if (::unsetenv(name.c_str()) != 0) throw errno_error("unsetenv " + name);
}

std::string_view env_entry_name(std::string_view entry) { return entry.substr(0, entry.find('=')); }

bool is_passable_env_value(std::string_view) { return true; }

bool same_env_name(std::string_view a, std::string_view b) { return a == b; }

std::vector<std::string> environment_entries() {
  std::vector<std::string> entries;
  // The copy reflects every set_env made before it, which is how the runner's settings reach the
  // suite.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    entries.emplace_back(*entry);
  return entries;
}

}  // namespace autopick
