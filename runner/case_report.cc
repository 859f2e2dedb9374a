/*
 * Finds one test case in a GoogleTest report that arrives in chunks. CaseReportReader builds a
 * JsonScanner when the format is "json" and an XmlScanner for any other format, and hands every
 * byte to it. Each scanner is a state machine that reads one byte at a time and keeps only a few
 * attribute or string values, each held in a Kept and capped at kValueLimit. The scanner sets
 * found_ at the first complete entry whose unescaped name matches; it can be read at any point,
 * and read_case_report does the same for a report held whole.
 */
#include "runner/case_report.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "suite/text/wide_text.h"

namespace autopick {
namespace {

// Takes 1 to 8 digits, so even "FFFFFFFF" fits in 32 bits; an empty or longer run, or any
// character that is not a digit of `base`, gives nothing. For example "1g" in base 16 fails, and
// so does "a" in base 10.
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
    // Only an '&' with a ';' somewhere after it can start a reference; a lone '&' is copied as it
    // is.
    const std::size_t end = value[at] == '&' ? value.find(';', at) : std::string_view::npos;
    if (end == std::string_view::npos) {
      out += value[at++];
      continue;
    }
    // "&#x41;" gives the entity "#x41", which becomes 0x41, 'A'. An unknown one such as "&foo;"
    // copies only the '&' and goes on from the next byte, so "foo;" is kept as written; so is
    // "&#X41;", since 'X' is not a decimal digit.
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
    // A backslash that is the last byte is copied as it is.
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

// A value of the report longer than this is none the runner needs: the
// script is a few KiB, and what is longer is the hook's output.
constexpr std::size_t kValueLimit = 1u << 20;

// A value kept while it fits within the limit, and dropped once it does
// not; nothing when none was given.
struct Kept {
  std::string text;
  bool given = false;
  bool too_long = false;

  void start() {
    text.clear();
    given = true;
    too_long = false;
  }

  void add(char c) {
    if (too_long) return;
    // A value of exactly kValueLimit bytes is kept. One more byte marks it too long and frees its
    // text, and later bytes are ignored until the next start().
    if (text.size() == kValueLimit) {
      too_long = true;
      text.clear();
      return;
    }
    text += c;
  }
  std::optional<std::string> value() const {
    if (!given || too_long) return std::nullopt;
    return text;
  }
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// Base of the scanners: take feeds each byte to step, and a subclass sets found_ once.
class CaseReportReader::Scanner {
 public:
  explicit Scanner(std::string name) : name_(std::move(name)) {}
  virtual ~Scanner() = default;
  void take(std::string_view chunk) {
    for (const char c : chunk) step(c);
  }
  const std::optional<CaseReport>& result() const { return found_; }

 protected:
  // Takes the report's next byte.
  virtual void step(char c) = 0;

  std::string name_;
  std::optional<CaseReport> found_;
};

namespace {

// GoogleTest's XML, as markup: tags, their attributes, CDATA sections (the
// hook's output), comments and declarations. Only the attributes the
// runner needs are kept.
class XmlScanner : public CaseReportReader::Scanner {
 public:
  using Scanner::Scanner;

 private:
  enum class State {
    kText,
    kOpened,  // after '<'
    kBang,    // after "<!"
    kCData,
    kComment,
    kToEnd,  // a declaration or instruction, up to its '>'
    kTagName,
    kInTag,
    kAttributeName,
    kBeforeValue,
    kValue,
  };

  void step(char c) override {
    switch (state_) {
      case State::kText:
        // Each '<' clears the tag name, the flags and all four kept values, so the attributes of
        // one tag never carry over to the next. in_case_ is not reset here.
        if (c == '<') {
          state_ = State::kOpened;
          tag_.clear();
          closing_ = empty_ = false;
          name_attribute_ = status_ = result_ = value_ = Kept{};
        }
        return;
      case State::kOpened:
        if (c == '!') {
          state_ = State::kBang;
          bang_.clear();
        } else if (c == '?') {
          state_ = State::kToEnd;
        } else if (c == '/') {
          closing_ = true;
          state_ = State::kTagName;
        } else {
          add_short(tag_, c);
          state_ = State::kTagName;
        }
        return;
      case State::kBang: {
        bang_ += c;
        constexpr std::string_view kCDataOpen = "[CDATA[";
        constexpr std::string_view kCommentOpen = "--";
        // bang_ grows only while it may still become "[CDATA[" or "--". "<!>" goes back to text,
        // and anything else, such as a DOCTYPE, is skipped up to its '>'.
        if (bang_ == kCDataOpen) {
          state_ = State::kCData;
          run_ = 0;
        } else if (bang_ == kCommentOpen) {
          state_ = State::kComment;
          run_ = 0;
        } else if (!kCDataOpen.starts_with(bang_) && !kCommentOpen.starts_with(bang_)) {
          state_ = c == '>' ? State::kText : State::kToEnd;
        }
        return;
      }
      case State::kCData:
      case State::kComment: {
        const char mark = state_ == State::kCData ? ']' : '-';
        // A section closes at '>' after two or more marks: "]]>" or "-->", and also "]]]>". Any
        // '<' in the hook's output inside CDATA therefore never reaches the tag states.
        if (c == '>' && run_ >= 2)
          state_ = State::kText;
        else
          run_ = c == mark ? run_ + 1 : 0;
        return;
      }
      case State::kToEnd:
        if (c == '>') state_ = State::kText;
        return;
      case State::kTagName:
        if (c == '>')
          tag_ended();
        else if (c == '/')
          empty_ = true, state_ = State::kInTag;
        else if (is_blank(c))
          state_ = State::kInTag;
        else
          add_short(tag_, c);
        return;
      case State::kInTag:
        if (c == '>') {
          tag_ended();
        } else if (c == '/') {
          empty_ = true;
        } else if (!is_blank(c)) {
          attribute_.clear();
          add_short(attribute_, c);
          state_ = State::kAttributeName;
        }
        return;
      case State::kAttributeName:
        if (c == '=')
          state_ = State::kBeforeValue;
        else if (!is_blank(c))
          add_short(attribute_, c);
        return;
      case State::kBeforeValue:
        // Blanks between '=' and the quote are skipped.
        if (c == '"' || c == '\'') {
          quote_ = c;
          kept_ = kept_attribute();
          if (kept_) kept_->start();
          state_ = State::kValue;
        }
        return;
      case State::kValue:
        // Only the quote that opened the value closes it, so the other kind of quote is kept as
        // part of the value.
        if (c == quote_)
          state_ = State::kInTag;
        else if (kept_)
          kept_->add(c);
        return;
    }
  }

  // Where the value of the attribute being read is kept, if anywhere.
  Kept* kept_attribute() {
    // One name slot serves both kinds of tag, since a tag is of one kind only.
    if (tag_ == "testcase") {
      if (attribute_ == "name") return &name_attribute_;
      if (attribute_ == "status") return &status_;
      if (attribute_ == "result") return &result_;
    } else if (tag_ == "property") {
      if (attribute_ == "name") return &name_attribute_;
      if (attribute_ == "value") return &value_;
    }
    return nullptr;
  }

  // At the '>' of a tag.
  void tag_ended() {
    state_ = State::kText;
    // Any testcase tag, opening or closing, ends the case being read. Only the first opening tag
    // whose name matches is taken. A self-closing "<testcase .../>" sets in_case_ to false, so no
    // property is looked for after it.
    if (tag_ == "testcase") {
      in_case_ = false;
      if (closing_ || found_ || xml_unescaped(name_attribute_.text) != name_) return;
      found_ = CaseReport{};
      // The raw attribute text is compared, without unescaping.
      found_->ran = status_.text == "run" && result_.text == "completed";
      in_case_ = !empty_;
    } else if (tag_ == "property" && !closing_ && in_case_ &&
               xml_unescaped(name_attribute_.text) == "reproduce") {
      if (const std::optional<std::string> value = value_.value())
        found_->reproduce = xml_unescaped(*value);
    }
  }

  // Names of tags and attributes: longer ones are none the runner needs.
  static void add_short(std::string& text, char c) {
    // A name is capped at 32 bytes, which is longer than any name compared.
    if (text.size() < 32) text += c;
  }

  State state_ = State::kText;
  std::string tag_;
  bool closing_ = false;  // an end tag
  bool empty_ = false;    // an element that ends with its tag
  std::string bang_;      // what follows "<!", while it may open a section
  int run_ = 0;           // the ']' or '-' just before, in a section
  std::string attribute_;
  char quote_ = '"';
  Kept* kept_ = nullptr;
  Kept name_attribute_, status_, result_, value_;
  bool in_case_ = false;  // within the entry of the case read
};

// GoogleTest's JSON, as nested objects and arrays of strings and other
// values. Of each object only the strings the runner needs are kept.
class JsonScanner : public CaseReportReader::Scanner {
 public:
  using Scanner::Scanner;

 private:
  // There is one frame for each open object or array. An object's values are kept in its own
  // frame, so the fields of nested objects never land in the parent's frame.
  struct Frame {
    bool object = false;
    bool expecting_key = false;
    std::string key;
    Kept name, status, result, reproduce;
  };

  void step(char c) override {
    // The escape flag stops '\"' from ending a string. Characters are kept raw, escapes included,
    // and unescaped once the entry is matched.
    if (in_string_) {
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        string_ended();
        return;
      }
      if (is_key_) {
        if (key_.size() < 32) key_ += c;
      } else if (kept_) {
        kept_->add(c);
      }
      return;
    }
    switch (c) {
      case '"':
        in_string_ = true;
        // A string is a key only while the innermost object expects one. Reading a key clears
        // that, so the next string is its value, and ',' sets it again.
        is_key_ = !stack_.empty() && stack_.back().object && stack_.back().expecting_key;
        key_.clear();
        kept_ = is_key_ ? nullptr : kept_value();
        if (kept_) kept_->start();
        return;
      case '{':
      case '[':
        stack_.emplace_back();
        stack_.back().object = stack_.back().expecting_key = c == '{';
        return;
      case '}':
      case ']':
        // A closing bracket with nothing open is ignored.
        if (stack_.empty()) return;
        if (stack_.back().object) object_ended(stack_.back());
        stack_.pop_back();
        return;
      case ',':
        if (!stack_.empty() && stack_.back().object) stack_.back().expecting_key = true;
        return;
      default:
        return;
    }
  }

  Kept* kept_value() {
    if (stack_.empty() || !stack_.back().object) return nullptr;
    Frame& frame = stack_.back();
    if (frame.key == "name") return &frame.name;
    if (frame.key == "status") return &frame.status;
    if (frame.key == "result") return &frame.result;
    if (frame.key == "reproduce") return &frame.reproduce;
    return nullptr;
  }

  void string_ended() {
    in_string_ = false;
    if (!is_key_) return;
    stack_.back().key = key_;
    stack_.back().expecting_key = false;
  }

  // A test's entry is the object that names it and has a status.
  void object_ended(const Frame& frame) {
    // An object with no status, or with an empty one, is not an entry, and only the first matching
    // entry counts.
    if (found_ || frame.status.text.empty()) return;
    const std::optional<std::string> name = frame.name.value();
    if (!name || json_unescaped(*name) != name_) return;
    found_ = CaseReport{};
    found_->ran = frame.status.text == "RUN" && frame.result.text == "COMPLETED";
    if (const std::optional<std::string> script = frame.reproduce.value())
      found_->reproduce = json_unescaped(*script);
  }

  std::vector<Frame> stack_;
  bool in_string_ = false;
  bool escaped_ = false;
  bool is_key_ = false;
  std::string key_;
  Kept* kept_ = nullptr;
};

}  // namespace

// Any format other than "json", including an unknown one, is read as XML.
CaseReportReader::CaseReportReader(std::string_view format, std::string name)
    : scanner_(format == "json" ? std::unique_ptr<Scanner>(new JsonScanner(std::move(name)))
                                : std::unique_ptr<Scanner>(new XmlScanner(std::move(name)))) {}

CaseReportReader::~CaseReportReader() = default;

void CaseReportReader::take(std::string_view chunk) { scanner_->take(chunk); }

// This returns a copy of what has been read so far. In XML a case is found at its opening tag,
// before its properties, so reproduce may still be unset until more of the report is taken.
std::optional<CaseReport> CaseReportReader::result() const { return scanner_->result(); }

std::optional<CaseReport> read_case_report(std::string_view report, std::string_view format,
                                           std::string_view name) {
  // The whole report goes in as one chunk.
  CaseReportReader reader(format, std::string(name));
  reader.take(report);
  return reader.result();
}

}  // namespace autopick
