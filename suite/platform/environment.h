#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The current process's environment. Callers serialise every change, and
// every read that must not race a change, with env_lock.
namespace autopick {

// The raw bytes of a variable, or nothing when it is unset.
std::optional<std::string> get_env(const std::string& name);

// Throw std::system_error when the environment cannot be changed.
void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);

// A copy of every entry, each "NAME=VALUE".
std::vector<std::string> environment_entries();

// The name of a "NAME=VALUE" entry: up to its first "=", except that on
// Windows a name may begin with one ("=C:", a drive's working directory).
std::string_view env_entry_name(std::string_view entry);

// Whether a value of the environment can be handed on as the text it is:
// any bytes here; on Windows, UTF-16 without an unpaired surrogate (which
// the suite's UTF-8 carries as three bytes that are not UTF-8).
bool is_passable_env_value(std::string_view value);

// Whether two variable names name the same variable: byte for byte on
// POSIX, without regard to case on Windows.
bool same_env_name(std::string_view a, std::string_view b);

}  // namespace autopick
