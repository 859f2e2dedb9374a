#include "suite/platform/file_descriptor.h"

#include <unistd.h>

namespace autopick {

void FileDescriptor::reset() {
  if (valid()) {
    // Not retried on EINTR: Linux releases the descriptor even then, and a
    // retry could close a descriptor another thread has just opened.
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace autopick
