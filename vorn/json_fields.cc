/*
 * Parses a payload that must be a single JSON object and returns those of its members whose values
 * are strings, as a map from key to decoded text; members with any other kind of value are checked
 * for syntax and then dropped. Reader walks the input with one cursor, pos_: document() drives the
 * top-level object, text() decodes a string with its escapes, and skip_value() recurses through
 * nested values. Each error throws std::runtime_error carrying the byte offset, and
 * read_text_fields lets it through to its caller.
 */
#include "vorn/json_fields.h"

#include <stdexcept>

#include "suite/text/lossy_utf8.h"
#include "suite/text/wide_text.h"

namespace vorn {
namespace {

class Reader {
 public:
  explicit Reader(std::string_view json) : json_(json) {}

  std::map<std::string, std::string> document() {
    // The whole input is checked first, so a bad byte inside a string fails here and reports byte
    // 0, since pos_ has not moved yet.
    if (!autopick::is_valid_utf8(json_)) error("text is not valid UTF-8");
    std::map<std::string, std::string> fields;
    skip_blanks();
    expect('{');
    skip_blanks();
    // "{}" yields an empty map.
    if (!take('}')) {
      do {
        skip_blanks();
        // A trailing comma, as in {"a":"b",}, fails here because text() requires a quote.
        std::string key = text();
        skip_blanks();
        expect(':');
        skip_blanks();
        // A repeated key keeps its last string value, and a later non-string value leaves an
        // earlier string in place.
        if (peek() == '"')
          fields[std::move(key)] = text();
        else
          skip_value(0);
        skip_blanks();
      } while (take(','));
      expect('}');
    }
    skip_blanks();
    // Anything after the closing brace other than blanks fails, e.g. {"a":"b"} x.
    if (pos_ != json_.size()) error("unexpected text after the object");
    return fields;
  }

 private:
  // Caps skip_value's recursion, so deeply nested input ends in an error instead of using up the
  // stack.
  static constexpr int kMaxDepth = 64;

  [[noreturn]] void error(const std::string& what) const {
    throw std::runtime_error(what + " at byte " + std::to_string(pos_));
  }
  // Returns '\0' at the end, which no caller accepts as a token, so the end of input shows up as a
  // syntax error.
  char peek() const { return pos_ < json_.size() ? json_[pos_] : '\0'; }
  bool take(char c) {
    if (peek() != c || pos_ == json_.size()) return false;
    ++pos_;
    return true;
  }
  void expect(char c) {
    if (!take(c)) error(std::string("expected '") + c + "'");
  }
  void skip_blanks() {
    while (pos_ < json_.size() && (json_[pos_] == ' ' || json_[pos_] == '\t' ||
                                   json_[pos_] == '\n' || json_[pos_] == '\r'))
      ++pos_;
  }

  // Reads exactly four hex digits in either case, e.g. "00e9" gives 0xE9; running out of input
  // fails on peek's '\0'.
  unsigned hex4() {
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      char c = peek();
      unsigned digit;
      if (c >= '0' && c <= '9')
        digit = static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        digit = static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        digit = static_cast<unsigned>(c - 'A' + 10);
      else
        error("bad \\u escape");
      value = value * 16 + digit;
      ++pos_;
    }
    return value;
  }

  std::string text() {
    expect('"');
    std::string out;
    for (;;) {
      if (pos_ == json_.size()) error("unterminated string");
      char c = json_[pos_++];
      if (c == '"') return out;
      // JSON requires bytes below 0x20 inside a string to be escaped.
      if (static_cast<unsigned char>(c) < 0x20) error("control character in string");
      if (c != '\\') {
        out += c;
        continue;
      }
      char escape = peek();
      ++pos_;
      switch (escape) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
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
          unsigned cp = hex4();
          if (cp >= 0xD800 && cp <= 0xDBFF && json_.substr(pos_, 2) == "\\u") {
            pos_ += 2;
            unsigned low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) error("unpaired surrogate");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            error("unpaired surrogate");
          }
          autopick::append_utf8(out, cp);
          break;
        }
        default:
          // Steps back so that the reported offset points at the escape letter.
          --pos_;
          error("bad escape");
      }
    }
  }

  // Checks one value of any kind and discards it, leaving pos_ just after it.
  void skip_value(int depth) {
    if (depth > kMaxDepth) error("nesting too deep");
    char c = peek();
    if (c == '"') {
      text();
    } else if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++pos_;
      skip_blanks();
      if (take(close)) return;
      do {
        skip_blanks();
        if (close == '}') {
          text();
          skip_blanks();
          expect(':');
          skip_blanks();
        }
        skip_value(depth + 1);
        skip_blanks();
      } while (take(','));
      expect(close);
    } else if (json_.substr(pos_, 4) == "true" || json_.substr(pos_, 4) == "null") {
      pos_ += 4;
    } else if (json_.substr(pos_, 5) == "false") {
      pos_ += 5;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      // Consumes the run of number characters; in this branch only a lone "-" is rejected.
      std::size_t start = pos_;
      while (pos_ < json_.size() &&
             std::string_view("+-.eE0123456789").find(json_[pos_]) != std::string_view::npos)
        ++pos_;
      if (pos_ == start + 1 && c == '-') error("bad number");
    } else {
      error("expected a value");
    }
  }

  std::string_view json_;
  std::size_t pos_ = 0;
};

}  // namespace

// A fresh Reader for each call, so no state carries over between payloads.
std::map<std::string, std::string> read_text_fields(std::string_view json) {
  return Reader(json).document();
}

}  // namespace vorn
