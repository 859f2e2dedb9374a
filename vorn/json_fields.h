#pragma once

#include <map>
#include <string>
#include <string_view>

namespace vorn {

// The text members of one JSON object, by key. Members of other types are
// checked for syntax and left out. Throws std::runtime_error, saying where,
// when `json` is not one well-formed object in UTF-8.
std::map<std::string, std::string> read_text_fields(std::string_view json);

}  // namespace vorn
