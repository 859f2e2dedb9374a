#include "runner/case_report.h"

#include <cstdint>

#include "suite/text/wide_text.h"

namespace autopick {
namespace {

// The text between `open` at `from` and the next `close`, or nothing.
std::optional<std::string_view> between(std::string_view text, std::size_t from,
                                        std::string_view open, std::string_view close) {
  const std::size_t start = text.find(open, from);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t end = text.find(close, start + open.size());
  if (end == std::string_view::npos) return std::nullopt;
  return text.substr(start + open.size(), end - start - open.size());
}

std::optional<std::uint32_t> number(std::string_view digits, int base) {
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : digits) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0 || digit >= base) return std::nullopt;
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
  }
  return value;
}

// An XML attribute's value with its entities and character references
// replaced; one that names nothing is kept as written.
std::string xml_unescaped(std::string_view value) {
  std::string out;
  for (std::size_t at = 0; at < value.size();) {
    const std::size_t end = value[at] == '&' ? value.find(';', at) : std::string_view::npos;
    if (end == std::string_view::npos) {
      out += value[at++];
      continue;
    }
    const std::string_view entity = value.substr(at + 1, end - at - 1);
    std::optional<std::uint32_t> code;
    if (entity == "lt") code = '<';
    if (entity == "gt") code = '>';
    if (entity == "amp") code = '&';
    if (entity == "quot") code = '"';
    if (entity == "apos") code = '\'';
    if (entity.starts_with("#x")) code = number(entity.substr(2), 16);
    if (entity.starts_with('#') && !entity.starts_with("#x")) code = number(entity.substr(1), 10);
    if (!code) {
      out += value[at++];
      continue;
    }
    append_utf8(out, static_cast<char32_t>(*code));
    at = end + 1;
  }
  return out;
}

// A JSON string's contents (between its quotes) with its escapes replaced.
std::string json_unescaped(std::string_view value) {
  std::string out;
  for (std::size_t at = 0; at < value.size(); ++at) {
    if (value[at] != '\\' || at + 1 == value.size()) {
      out += value[at];
      continue;
    }
    const char c = value[++at];
    switch (c) {
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        std::optional<std::uint32_t> code = number(value.substr(at + 1, 4), 16);
        if (!code || value.size() - at - 1 < 4) {
          out += c;
          break;
        }
        at += 4;
        // A pair of surrogates is one character.
        if (*code >= 0xD800 && *code < 0xDC00 && value.substr(at + 1, 2) == "\\u") {
          const std::optional<std::uint32_t> low = number(value.substr(at + 3, 4), 16);
          if (low && *low >= 0xDC00 && *low < 0xE000) {
            code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
            at += 6;
          }
        }
        append_utf8(out, static_cast<char32_t>(*code));
        break;
      }
      default:
        out += c;  // '"', '\\' and '/' stand for themselves
    }
  }
  return out;
}

// The end of a JSON string that starts at `from` (just after its opening
// quote): the index of its closing quote.
std::size_t json_string_end(std::string_view text, std::size_t from) {
  for (std::size_t at = from; at < text.size(); ++at) {
    if (text[at] == '\\')
      ++at;
    else if (text[at] == '"')
      return at;
  }
  return std::string_view::npos;
}

std::optional<CaseReport> read_xml(std::string_view report, std::string_view name) {
  const std::string open = "<testcase name=\"" + std::string(name) + "\"";
  const std::size_t start = report.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t next = report.find("<testcase ", start + open.size());
  const std::string_view entry = report.substr(start, next - start);
  const std::string_view tag = entry.substr(0, entry.find('>'));
  CaseReport found;
  found.ran = tag.find(" status=\"run\"") != std::string_view::npos &&
              tag.find(" result=\"completed\"") != std::string_view::npos;
  if (std::optional<std::string_view> value =
          between(entry, 0, "<property name=\"reproduce\" value=\"", "\""))
    found.reproduce = xml_unescaped(*value);
  return found;
}

std::optional<CaseReport> read_json(std::string_view report, std::string_view name) {
  const std::string open = "\"name\": \"" + std::string(name) + "\"";
  const std::size_t start = report.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t next = report.find("\"name\": \"", start + open.size());
  const std::string_view entry = report.substr(start, next - start);
  CaseReport found;
  found.ran = entry.find("\"status\": \"RUN\"") != std::string_view::npos &&
              entry.find("\"result\": \"COMPLETED\"") != std::string_view::npos;
  constexpr std::string_view kProperty = "\"reproduce\": \"";
  if (const std::size_t at = entry.find(kProperty); at != std::string_view::npos) {
    const std::size_t from = at + kProperty.size();
    const std::size_t end = json_string_end(entry, from);
    if (end != std::string_view::npos)
      found.reproduce = json_unescaped(entry.substr(from, end - from));
  }
  return found;
}

}  // namespace

std::optional<CaseReport> read_case_report(std::string_view report, std::string_view format,
                                           std::string_view name) {
  return format == "json" ? read_json(report, name) : read_xml(report, name);
}

}  // namespace autopick
