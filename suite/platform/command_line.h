#pragma once

#include <string>
#include <vector>

namespace autopick {

// Joins `argv` into one Windows command line that the Microsoft C runtime
// splits back into exactly these arguments: blanks, quotes and trailing
// backslashes included. The program (argv[0]) is read by simpler rules,
// since a file name cannot hold a quote; one that does is refused.
std::string quote_command_line(const std::vector<std::string>& argv);

}  // namespace autopick
