/*
 * Makes any bytes fit for a report in three passes. show_controls rewrites the controls XML
 * refuses in place, escape_invalid_utf8 hex-escapes bytes that are not UTF-8, and
 * show_noncharacters spells out U+FFFE and U+FFFF. Each pass adds only ASCII escapes, which the
 * later passes copy through. shown_name stands apart and also escapes tabs, line ends and DEL.
 */
#include "suite/text/report_text.h"

#include <string_view>
#include <utility>

#include "suite/text/lossy_utf8.h"

namespace autopick {
namespace {

bool xml_refuses(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// Shows the control characters XML refuses, in place from the back, so
// that a message of the hook's whole output is not copied for it.
void show_controls(std::string& text) {
  std::size_t extra = 0;
  for (const char c : text)
    if (xml_refuses(c)) extra += c == '\0' ? 1 : 3;
  if (extra == 0) return;
  std::size_t from = text.size();
  text.resize(text.size() + extra);
  // Filling from the back keeps `to` at or ahead of `from`, because no escape is shorter than its
  // byte. Bytes not yet read are therefore never overwritten.
  for (std::size_t to = text.size(); from > 0;) {
    const char c = text[--from];
    if (!xml_refuses(c)) {
      text[--to] = c;
      continue;
    }
    const std::string shown = c == '\0' ? "\\0" : hex_escape(static_cast<unsigned char>(c));
    to -= shown.size();
    text.replace(to, shown.size(), shown);
  }
}

std::string show_noncharacters(std::string text) {
  constexpr std::string_view kLead = "\xEF\xBF";  // of both, and of U+FFF0 to U+FFFD
  std::size_t next = text.find(kLead);
  if (next == std::string::npos) return text;
  std::string shown;
  std::size_t done = 0;
  // Each search resumes three bytes past a match. A lead in the last two bytes has no third byte,
  // so it ends the loop.
  for (; next != std::string::npos && next + 2 < text.size(); next = text.find(kLead, next + 3)) {
    const char last = text[next + 2];
    if (last != '\xBE' && last != '\xBF') continue;
    shown.append(text, done, next - done).append(last == '\xBE' ? "\\uFFFE" : "\\uFFFF");
    done = next + 3;
  }
  // With no noncharacter found, the original text is returned, not the empty copy.
  if (done == 0) return text;
  return shown.append(text, done);
}

}  // namespace

std::string as_report_text(std::string text) {
  show_controls(text);
  return show_noncharacters(escape_invalid_utf8(std::move(text)));
}

std::string shown_name(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F)
      shown.append(hex_escape(byte));
    else
      shown.push_back(c);
  }
  return shown;
}

}  // namespace autopick
