/*
 * POSIX systems always have sh, so reports of failing cases can carry a rerun script.
 */
#include "suite/platform/shell.h"

namespace autopick {

bool has_posix_shell() { return true; }

}  // namespace autopick
