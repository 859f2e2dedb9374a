#include "vorn/binary_stdio.h"

namespace vorn {

void use_binary_stdio() {}  // POSIX streams are always binary

}  // namespace vorn
