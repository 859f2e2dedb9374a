/*
 * Turns an exit status into text, such as "exit status: 1", or "signal: " with the number and
 * signal_name's text in parentheses, noting a core dump.
 */
#include "exit_status.h"

#include "subprocess.h"

namespace autopick {

std::string describe(const ExitStatus& status) {
  if (status.kind == ExitStatus::Kind::exited)
    return "exit status: " + std::to_string(static_cast<unsigned>(status.code));
  std::string text =
      "signal: " + std::to_string(status.code) + " (" + signal_name(status.code) + ")";
  if (status.core_dumped) text += " (core dumped)";
  return text;
}

}  // namespace autopick
