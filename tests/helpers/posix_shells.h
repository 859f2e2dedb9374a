#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The shells a failing case's script must run under, as a user runs it
// (`sh -c "$script"`, `sh file.sh`).
namespace autopick::testing_support {

struct PosixShell {
  const char* label;
  const char* program;
  std::vector<std::string> lead;  // the words before the script's
};

inline void PrintTo(const PosixShell& shell, std::ostream* os) { *os << shell.label; }

// dash, bash and busybox's sh, each by its path on Debian.
const std::vector<PosixShell>& posix_shells();

// Why `shell` cannot run here, or nothing when it can.
std::optional<std::string> shell_missing(const PosixShell& shell);

// The words `shell` takes to run `words` (`-c SCRIPT`, or a file's path).
std::vector<std::string> shell_args(const PosixShell& shell, std::vector<std::string> words);

}  // namespace autopick::testing_support
