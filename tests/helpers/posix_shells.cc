/*
 * Names three shells by fixed path, each with the words it needs before a script's. A shell counts
 * as present when its path exists.
 */
#include "tests/helpers/posix_shells.h"

#include "suite/platform/filesystem.h"

namespace autopick::testing_support {

const std::vector<PosixShell>& posix_shells() {
  static const std::vector<PosixShell> shells{
      {"dash", "/bin/dash", {}}, {"bash", "/bin/bash", {}}, {"busybox", "/bin/busybox", {"sh"}}};
  return shells;
}

std::optional<std::string> shell_missing(const PosixShell& shell) {
  if (entry_exists(shell.program)) return std::nullopt;
  return std::string(shell.label) + " is not installed at " + shell.program;
}

std::vector<std::string> shell_args(const PosixShell& shell, std::vector<std::string> words) {
  words.insert(words.begin(), shell.lead.begin(), shell.lead.end());
  return words;
}

}  // namespace autopick::testing_support
