#include "suite/platform/shell.h"

namespace autopick {

// cmd cannot hand a program exact bytes on standard input but from a file,
// which would have to outlive the case's home: a Windows report carries no
// script.
bool has_posix_shell() { return false; }

}  // namespace autopick
