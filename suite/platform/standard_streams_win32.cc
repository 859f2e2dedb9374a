#include "suite/platform/standard_streams.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <initializer_list>

namespace autopick {

void use_binary_standard_streams() {
  // A stream that is not open has no mode to change; that is no error here.
  for (std::FILE* stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);
}

}  // namespace autopick
