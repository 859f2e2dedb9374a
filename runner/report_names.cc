/*
 * Escapes a test's name so it can be part of a file name, and adds that escaped name to the report
 * path a GTEST_OUTPUT setting asks for. A folder setting gets a new file inside it, and a file
 * setting gets a sibling file.
 */
#include "runner/report_names.h"

#include "suite/platform/paths.h"

namespace autopick {

std::string file_safe_name(std::string_view name) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string safe;
  for (const char c : name) {
    // Unsigned, so a byte above 127 splits into two digits from 0 to 15; for example, a space
    // (0x20) becomes %20.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || c == '.' || c == '_' ||
        c == '-') {
      safe += c;
    } else {
      safe += '%';
      safe += kHex[byte >> 4];
      safe += kHex[byte & 15];
    }
  }
  return safe;
}

std::optional<ReportFile> report_of_test(std::string_view setting, std::string_view test) {
  const std::size_t colon = setting.find(':');
  const std::string format(setting.substr(0, colon));
  if (format != "xml" && format != "json") return std::nullopt;
  std::string given(colon == std::string_view::npos ? std::string_view()
                                                    : setting.substr(colon + 1));
  const std::string name = file_safe_name(test);
  if (given.empty()) given = "test_detail." + format;  // GoogleTest's own default
  if (is_path_separator(given.back())) return ReportFile{format, given + name + "." + format};
  // The test's name goes before the file's extension, if it has one.
  const std::size_t file_start = given.size() - last_component(given).size();
  // A dot counts only past the file's first byte, so "out.d/report" and ".report" take "-name" at
  // their end.
  const std::size_t dot = given.rfind('.');
  const bool has_extension = dot != std::string::npos && dot > file_start;
  const std::size_t cut = has_extension ? dot : given.size();
  return ReportFile{format, given.substr(0, cut) + "-" + name + given.substr(cut)};
}

}  // namespace autopick
