#pragma once

#include <string>
#include <system_error>

// Errors of Windows calls, whose what() reads "context: the system's own
// description (error N)".
namespace autopick {

std::system_error windows_error(const std::string& context);  // of GetLastError()
std::system_error windows_error(unsigned long code, const std::string& context);

}  // namespace autopick
