#pragma once

#include <string>
#include <string_view>

namespace autopick {

// What the system hands out for an open file or pipe end: a descriptor
// number on POSIX, a HANDLE on Windows.
#if defined(_WIN32)
using NativeHandle = void*;
inline constexpr NativeHandle kNoHandle = nullptr;
#else
using NativeHandle = int;
inline constexpr NativeHandle kNoHandle = -1;
#endif

// Owns one open descriptor (or handle) and closes it when destroyed.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(NativeHandle fd) : fd_(fd) {}
  ~FileDescriptor() { reset(); }

  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  NativeHandle get() const { return fd_; }
  bool valid() const { return fd_ != kNoHandle; }
  NativeHandle release() {
    NativeHandle fd = fd_;
    fd_ = kNoHandle;
    return fd;
  }
  void reset();

 private:
  NativeHandle fd_ = kNoHandle;
};

// Writes all of `contents` to `file` and closes it: a close that fails (a
// full disk reported late) fails the write. `path` names the file in the
// errors thrown.
void write_all_and_close(FileDescriptor file, std::string_view contents, const std::string& path);

}  // namespace autopick
