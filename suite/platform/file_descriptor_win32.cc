#include "suite/platform/file_descriptor.h"

#include <windows.h>

namespace autopick {

void FileDescriptor::reset() {
  if (valid()) {
    ::CloseHandle(fd_);
    fd_ = kNoHandle;
  }
}

}  // namespace autopick
