#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "suite/platform/system_error.h"

namespace autopick::testing_support {

// Makes `dir` the test process's working directory while it lives.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir)
      : saved_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (saved_ < 0) throw errno_error("open .");
    if (::chdir(dir.c_str()) != 0) {
      ::close(saved_);
      throw errno_error("chdir " + dir);
    }
  }
  ~ScopedCwd() {
    if (::fchdir(saved_) != 0) std::abort();  // every later test would run elsewhere
    ::close(saved_);
  }
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  int saved_;
};

}  // namespace autopick::testing_support
