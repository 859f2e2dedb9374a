#pragma once

#include <exception>
#include <source_location>
#include <string>
#include <string_view>

namespace autopick {

// How a case ends unsuccessfully: the message the runner reports, and the
// check that raised it. Scoped resources of the case are released while it
// propagates.
class CaseFailure : public std::exception {
 public:
  CaseFailure(std::string message, std::source_location where)
      : message_(std::move(message)), where_(where) {}

  // The whole message; what() ends at its first NUL, if any.
  const std::string& message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }
  const std::source_location& where() const noexcept { return where_; }

 private:
  std::string message_;
  std::source_location where_;
};

[[noreturn]] void fail(std::string message,
                       std::source_location where = std::source_location::current());

// A setup step failed: "{context}: {cause}".
[[noreturn]] void fail_step(std::string_view context, const std::exception& cause,
                            std::source_location where = std::source_location::current());

}  // namespace autopick
