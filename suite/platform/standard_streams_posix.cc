/*
 * A no-op on POSIX, where standard streams already pass bytes unchanged.
 */
#include "suite/platform/standard_streams.h"

namespace autopick {

void use_binary_standard_streams() {}

}  // namespace autopick
