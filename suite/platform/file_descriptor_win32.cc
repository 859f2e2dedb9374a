/*
 * Windows side of FileDescriptor: reset closes the HANDLE, and write_all_and_close writes in
 * pieces, then closes, throwing if the close fails.
 */
#include "suite/platform/file_descriptor.h"

#include <windows.h>

#include <algorithm>

#include "suite/platform/windows_error.h"

namespace autopick {

void FileDescriptor::reset() {
  if (valid()) {
    ::CloseHandle(fd_);
    fd_ = kNoHandle;
  }
}

void write_all_and_close(FileDescriptor file, std::string_view contents, const std::string& path) {
  while (!contents.empty()) {
    // WriteFile takes a DWORD count, so each call is capped at 1 GiB: 3 GiB goes in three calls.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(contents.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file.get(), contents.data(), chunk, &written, nullptr))
      throw windows_error("WriteFile " + path);
    contents.remove_prefix(written);
  }
  // Released first, so the destructor never closes the handle a second time.
  if (!::CloseHandle(file.release())) throw windows_error("CloseHandle " + path);
}

}  // namespace autopick
