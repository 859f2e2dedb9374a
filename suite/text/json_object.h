#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace autopick {

// A JSON object whose members keep their insertion order, written in
// compact form.
class JsonObject {
 public:
  JsonObject& add(std::string key, std::string value);
  JsonObject& add(std::string key, std::uint64_t value);
  JsonObject& add(std::string key, JsonObject value);

  // No whitespace and no trailing newline. The quote, the backslash and
  // control characters are escaped; everything else is written as itself.
  // Throws std::invalid_argument when a key or text is not valid UTF-8.
  std::string to_compact() const;

 private:
  struct Member;
  void write(std::string& out) const;

  std::vector<Member> members_;
};

struct JsonObject::Member {
  std::string key;
  std::variant<std::string, std::uint64_t, JsonObject> value;
};

}  // namespace autopick
