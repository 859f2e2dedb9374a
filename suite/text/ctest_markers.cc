#include "suite/text/ctest_markers.h"

#include <array>

#include "suite/text/lossy_utf8.h"

namespace autopick {
namespace {

constexpr std::array<std::string_view, 3> kMarkers = {"<CTest", "<DartMeasurement",
                                                      "CTEST_FULL_OUTPUT"};

bool marker_at(std::string_view text, std::size_t at) {
  if (text[at] != '<' && text[at] != 'C') return false;
  const std::string_view rest = text.substr(at);
  for (const std::string_view marker : kMarkers)
    if (rest.starts_with(marker)) return true;
  return false;
}

// Where the next marker at or after `from` begins; npos where none does.
std::size_t next_marker(std::string_view text, std::size_t from) {
  for (std::size_t at = from; at < text.size(); ++at)
    if (marker_at(text, at)) return at;
  return std::string_view::npos;
}

}  // namespace

bool holds_ctest_marker(std::string_view text) {
  return next_marker(text, 0) != std::string_view::npos;
}

std::string without_ctest_markers(std::string_view text) {
  // Sized once: the text may be a whole output of the hook's.
  std::size_t markers = 0;
  for (std::size_t at = 0; (at = next_marker(text, at)) != text.npos; ++at) ++markers;
  std::string shown;
  shown.reserve(text.size() + markers * (hex_escape('<').size() - 1));
  std::size_t done = 0;
  for (std::size_t at = 0; (at = next_marker(text, at)) != text.npos; done = ++at)
    shown.append(text, done, at - done).append(hex_escape(static_cast<unsigned char>(text[at])));
  return shown.append(text, done);
}

}  // namespace autopick
