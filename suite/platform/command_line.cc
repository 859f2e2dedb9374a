#include "suite/platform/command_line.h"

#include <stdexcept>

namespace autopick {
namespace {

// Backslashes are literal unless they precede a quote; there each pair is
// one backslash, and an odd one out escapes the quote.
void append_quoted(std::string& line, const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
    line += arg;
    return;
  }
  line += '"';
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, '\\');
  line += '"';
}

}  // namespace

std::string quote_command_line(const std::vector<std::string>& argv) {
  std::string line;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i == 0) {
      // The runtime takes the program up to the next quote, backslashes
      // and all.
      if (argv[0].find('"') != std::string::npos)
        throw std::invalid_argument("a program name holds a quote: " + argv[0]);
      line += '"' + argv[0] + '"';
      continue;
    }
    line += ' ';
    append_quoted(line, argv[i]);
  }
  return line;
}

}  // namespace autopick
