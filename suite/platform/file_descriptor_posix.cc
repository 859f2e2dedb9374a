#include "suite/platform/file_descriptor.h"

#include <unistd.h>

#include "suite/platform/eintr.h"
#include "suite/platform/system_error.h"

namespace autopick {

void FileDescriptor::reset() {
  if (valid()) {
    // Not retried on EINTR: Linux releases the descriptor even then, and a
    // retry could close a descriptor another thread has just opened.
    ::close(fd_);
    fd_ = -1;
  }
}

void write_all_and_close(FileDescriptor file, std::string_view contents, const std::string& path) {
  while (!contents.empty()) {
    const ssize_t n =
        retry_on_eintr([&] { return ::write(file.get(), contents.data(), contents.size()); });
    if (n < 0) throw errno_error("write " + path);
    contents.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(file.release()) != 0) throw errno_error("close " + path);
}

}  // namespace autopick
