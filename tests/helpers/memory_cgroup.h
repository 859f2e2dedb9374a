#pragma once

#include <cstdint>
#include <string>

namespace autopick::testing_support {

// A memory control group of the test's own, made below the one the test
// runs in, with a limit on the memory of the processes put into it; removed
// when destroyed. Where none can be made, why_not() says why.
class ScopedMemoryGroup {
 public:
  explicit ScopedMemoryGroup(std::uint64_t limit);
  ~ScopedMemoryGroup();
  ScopedMemoryGroup(const ScopedMemoryGroup&) = delete;
  ScopedMemoryGroup& operator=(const ScopedMemoryGroup&) = delete;

  const std::string& why_not() const { return why_not_; }
  // A shell command that moves the shell running it into the group.
  std::string enter_command() const;

 private:
  std::string dir_;
  std::string why_not_;
};

}  // namespace autopick::testing_support
