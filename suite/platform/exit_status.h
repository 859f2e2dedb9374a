#pragma once

#include <string>

namespace autopick {

// How a child process ended.
struct ExitStatus {
  enum class Kind { exited, signaled };

  Kind kind = Kind::exited;
  int code = 0;  // the exit code, or the signal number when signaled
  bool core_dumped = false;

  bool success() const { return kind == Kind::exited && code == 0; }
};

// "exit status: 3", or "signal: 9 (SIGKILL)" with " (core dumped)" where the
// platform reports one.
std::string describe(const ExitStatus& status);

}  // namespace autopick
