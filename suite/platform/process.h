#pragma once

#include <string>

// The running process.
namespace autopick {

using ProcessId = long;

ProcessId current_process_id();

// The absolute path of the running executable. Throws std::system_error
// where the system cannot tell.
std::string self_executable_path();

}  // namespace autopick
