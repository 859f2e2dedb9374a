/*
 * Builds a JSON object as an ordered list of members and writes it in one recursive pass. Each add
 * appends a key with a string, number or nested object. to_compact fills one buffer through write,
 * which emits members in insertion order and recurses into nested objects. Every key and text goes
 * through write_string, whose exception leaves to_compact with no result.
 */
#include "suite/text/json_object.h"

#include <stdexcept>

#include "suite/text/lossy_utf8.h"

namespace autopick {
namespace {

void write_string(std::string& out, const std::string& text) {
  // The message shows the text with each invalid subpart replaced by U+FFFD, so the exception's
  // own text is valid UTF-8.
  if (!is_valid_utf8(text))
    throw std::invalid_argument("JSON text is not valid UTF-8: " + decode_utf8_lossy(text));
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += kHex[(c >> 4) & 0xF];
          out += kHex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

}  // namespace

JsonObject& JsonObject::add(std::string key, std::string value) {
  members_.push_back({std::move(key), std::move(value)});
  return *this;
}

JsonObject& JsonObject::add(std::string key, std::uint64_t value) {
  members_.push_back({std::move(key), value});
  return *this;
}

JsonObject& JsonObject::add(std::string key, JsonObject value) {
  members_.push_back({std::move(key), std::move(value)});
  return *this;
}

std::string JsonObject::to_compact() const {
  std::string out;
  write(out);
  return out;
}

void JsonObject::write(std::string& out) const {
  out += '{';
  for (std::size_t i = 0; i < members_.size(); ++i) {
    if (i != 0) out += ',';
    write_string(out, members_[i].key);
    out += ':';
    const auto& value = members_[i].value;
    if (const auto* text = std::get_if<std::string>(&value))
      write_string(out, *text);
    else if (const auto* number = std::get_if<std::uint64_t>(&value))
      out += std::to_string(*number);
    else
      std::get<JsonObject>(value).write(out);
  }
  out += '}';
}

}  // namespace autopick
