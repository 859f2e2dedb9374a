#include "vorn/binary_stdio.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <initializer_list>

namespace vorn {

void use_binary_stdio() {
  // A stream that is not open (-1) has no mode to change.
  for (std::FILE* stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);
}

}  // namespace vorn
