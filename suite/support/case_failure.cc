/*
 * Builds the message of a failed check and throws it as a CaseFailure that carries the caller's
 * location.
 */
#include "suite/support/case_failure.h"

#include <new>

namespace autopick {
namespace {
constexpr std::size_t kShownWhenShort = 4096;
}  // namespace

void fail(std::string message, SourceLocation where) {
  throw CaseFailure(std::move(message), where);
}

void fail_quoting(std::initializer_list<std::string_view> parts, SourceLocation where) {
  std::size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  std::string message;
  try {
    // Reserving the summed size first builds the message in one allocation, and a bad_alloc from
    // that reservation sends control to the fallback below.
    message.reserve(size);
    for (std::string_view part : parts) message.append(part);
  } catch (const std::bad_alloc&) {
    // The rule and the short parts (a status, say) stay; the output goes.
    message = std::string();  // gives back what the attempt took
    for (std::string_view part : parts) {
      // With kShownWhenShort at 4096, a part of 4096 bytes is kept whole, while a part of 4097
      // bytes becomes "[4097 bytes, too large to show]".
      if (part.size() <= kShownWhenShort)
        message.append(part);
      else
        message.append("[")
            .append(std::to_string(part.size()))
            .append(" bytes, too large to show]");
    }
  }
  throw CaseFailure(std::move(message), where);
}

void fail_step(std::string_view context, const std::exception& cause, SourceLocation where) {
  std::string message(context);
  message.append(": ").append(cause.what());
  throw CaseFailure(std::move(message), where);
}

}  // namespace autopick
