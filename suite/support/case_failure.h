#pragma once

#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

#include "suite/support/source_location.h"

namespace autopick {

// How a case ends unsuccessfully: the message the runner reports, and the
// check that raised it. Scoped resources of the case are released while it
// propagates.
class CaseFailure : public std::exception {
 public:
  CaseFailure(std::string message, SourceLocation where)
      : message_(std::move(message)), where_(where) {}

  // The whole message; what() ends at its first NUL, if any.
  const std::string& message() const noexcept { return message_; }
  // Hands the message over, so that reporting it costs no copy of ours.
  std::string release_message() noexcept { return std::move(message_); }
  const char* what() const noexcept override { return message_.c_str(); }
  const SourceLocation& where() const noexcept { return where_; }

 private:
  std::string message_;
  SourceLocation where_;
};

[[noreturn]] void fail(std::string message, SourceLocation where = SourceLocation::current());

// Fails with the concatenation of `parts`: a rule first, then what it
// quotes of the hook's output, built in one piece. When memory runs out
// for it, each part longer than a few KiB is replaced by its size.
[[noreturn]] void fail_quoting(std::initializer_list<std::string_view> parts,
                               SourceLocation where = SourceLocation::current());

// A setup step failed: "{context}: {cause}".
[[noreturn]] void fail_step(std::string_view context, const std::exception& cause,
                            SourceLocation where = SourceLocation::current());

}  // namespace autopick
