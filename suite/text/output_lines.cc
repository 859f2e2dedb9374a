/*
 * Splits text into lines by slicing string_views off its front with take_line, so split_lines and
 * first_line_containing both return views into the caller's text and copy none of it.
 */
#include "suite/text/output_lines.h"

#include <algorithm>
#include <utility>

namespace autopick {
namespace {

// Takes the first line off `rest`, without its line ending.
std::string_view take_line(std::string_view& rest) {
  const std::size_t feed = rest.find('\n');
  // No line feed is left, so the remainder is the final line, with any trailing carriage return
  // kept; rest becomes empty, which ends the callers' loops.
  if (feed == std::string_view::npos) return std::exchange(rest, std::string_view());
  std::string_view line = rest.substr(0, feed);
  rest.remove_prefix(feed + 1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) lines.push_back(take_line(text));
  return lines;
}

std::optional<std::string_view> first_line_containing(
    std::string_view text, std::initializer_list<std::string_view> needles) {
  while (!text.empty()) {
    const std::string_view line = take_line(text);
    // An empty needles list makes all_of true, so the first line is returned.
    if (std::all_of(needles.begin(), needles.end(),
                    [&](std::string_view needle) { return line.find(needle) != line.npos; }))
      return line;
  }
  return std::nullopt;
}

}  // namespace autopick
