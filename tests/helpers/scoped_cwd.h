/*
 * Makes a given folder the process's working directory for one object's lifetime and returns to
 * the old one when it is destroyed; Windows saves the old path as text, while POSIX keeps an open
 * descriptor of it.
 */
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <stdexcept>
#include <string>

#if defined(_WIN32)
#include "suite/platform/windows_text.h"
#else
#include "suite/platform/system_error.h"
#endif

namespace autopick::testing_support {

// Makes `dir` the test process's working directory while it lives.
class ScopedCwd {
 public:
#if defined(_WIN32)
  explicit ScopedCwd(const std::string& dir) {
    wchar_t saved[MAX_PATH + 1];
    const DWORD length = ::GetCurrentDirectoryW(MAX_PATH + 1, saved);
    // When the buffer is too small, GetCurrentDirectoryW returns the size it needs, the null
    // included, so a result above MAX_PATH means the path did not fit; zero means the call failed.
    if (length == 0 || length > MAX_PATH) throw std::runtime_error("GetCurrentDirectoryW");
    saved_.assign(saved, length);
    if (!::SetCurrentDirectoryW(wide(dir).c_str()))
      throw std::runtime_error("SetCurrentDirectoryW " + dir);
  }
  ~ScopedCwd() {
    if (!::SetCurrentDirectoryW(saved_.c_str())) std::abort();  // every later test would move
  }
#else
  // fchdir on the saved descriptor finds the old folder again even if it was renamed meanwhile;
  // O_CLOEXEC keeps the descriptor out of programs the test starts.
  explicit ScopedCwd(const std::string& dir)
      : saved_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (saved_ < 0) throw errno_error("open .");
    // A constructor that throws gets no destructor run, so the descriptor is closed here first.
    if (::chdir(dir.c_str()) != 0) {
      ::close(saved_);
      throw errno_error("chdir " + dir);
    }
  }
  ~ScopedCwd() {
    if (::fchdir(saved_) != 0) std::abort();  // every later test would run elsewhere
    ::close(saved_);
  }
#endif
  // A copy would restore, and on POSIX close, the same saved state twice.
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
#if defined(_WIN32)
  std::wstring saved_;
#else
  int saved_;
#endif
};

}  // namespace autopick::testing_support
