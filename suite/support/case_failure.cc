#include "suite/support/case_failure.h"

namespace autopick {

void fail(std::string message, SourceLocation where) {
  throw CaseFailure(std::move(message), where);
}

void fail_step(std::string_view context, const std::exception& cause, SourceLocation where) {
  std::string message(context);
  message.append(": ").append(cause.what());
  throw CaseFailure(std::move(message), where);
}

}  // namespace autopick
