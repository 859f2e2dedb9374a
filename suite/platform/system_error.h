#pragma once

#include <string>
#include <system_error>

namespace autopick {

// An error for errno, whose what() reads "context: description".
std::system_error errno_error(const std::string& context);
std::system_error errno_error(int error_number, const std::string& context);

}  // namespace autopick
