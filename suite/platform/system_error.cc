/*
 * Builds std::system_error values from errno codes in the generic category, so what() pairs the
 * context with the system's text for that code.
 */
#include "suite/platform/system_error.h"

#include <cerrno>

namespace autopick {

std::system_error errno_error(const std::string& context) { return errno_error(errno, context); }

std::system_error errno_error(int error_number, const std::string& context) {
  return std::system_error(error_number, std::generic_category(), context);
}

}  // namespace autopick
