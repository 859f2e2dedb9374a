#pragma once

#include <version>

// Where a check or a step was called from. std::source_location where the
// library has it; libstdc++ 12 under clang 14 has not, and the compilers'
// builtins give the same, evaluated at the call as a default argument.
#if defined(__cpp_lib_source_location)
#include <source_location>

namespace autopick {
using SourceLocation = std::source_location;
}  // namespace autopick
#else
namespace autopick {

class SourceLocation {
 public:
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          unsigned line = __builtin_LINE()) noexcept {
    SourceLocation here;
    here.file_ = file;
    here.line_ = line;
    return here;
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr unsigned line() const noexcept { return line_; }

 private:
  const char* file_ = "";
  unsigned line_ = 0;
};

}  // namespace autopick
#endif
