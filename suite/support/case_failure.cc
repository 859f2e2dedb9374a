#include "case_failure.h"

namespace autopick {

void fail(std::string message, std::source_location where) {
  throw CaseFailure(std::move(message), where);
}

void fail_step(std::string_view context, const std::exception& cause, std::source_location where) {
  std::string message(context);
  message.append(": ").append(cause.what());
  throw CaseFailure(std::move(message), where);
}

}  // namespace autopick
