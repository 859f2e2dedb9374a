#include "suite/platform/exit_status.h"

namespace autopick {

// A Windows process always ends with a 32-bit exit code; a crash is a code
// too (3221225477 for an access violation).
std::string describe(const ExitStatus& status) {
  const std::string code = std::to_string(static_cast<unsigned>(status.code));
  return status.kind == ExitStatus::Kind::exited ? "exit status: " + code : "signal: " + code;
}

}  // namespace autopick
