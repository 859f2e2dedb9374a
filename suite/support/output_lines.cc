/*
 * Splits text into lines at each \n, dropping a single \r before it, and finds the first line that
 * holds every needle. The returned views point into text, so text must outlive them.
 */
#include "output_lines.h"

#include <algorithm>

namespace autopick {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  // Empty text gives no lines, and a final newline adds no empty line. For example, "a\r\nb\n"
  // gives a and b, while "a\n\nb" keeps the empty middle line.
  while (!text.empty()) {
    std::size_t feed = text.find('\n');
    if (feed == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    std::string_view line = text.substr(0, feed);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(feed + 1);
  }
  return lines;
}

std::optional<std::string_view> first_line_containing(
    std::string_view text, std::initializer_list<std::string_view> needles) {
  for (std::string_view line : split_lines(text)) {
    // With no needles, the first line matches.
    if (std::all_of(needles.begin(), needles.end(),
                    [&](std::string_view needle) { return line.find(needle) != line.npos; }))
      return line;
  }
  return std::nullopt;
}

}  // namespace autopick
