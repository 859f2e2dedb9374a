#include "suite/text/sh_script.h"

namespace autopick {
namespace {

bool printable_ascii(unsigned char c) { return c >= 0x20 && c < 0x7f; }

// The body of a single-quoted printf format that prints `bytes`: the
// format's own escapes doubled, every other byte that is not printable as
// three octal digits. A leading '-' is escaped too, lest printf take it
// for an option.
std::string printf_format(std::string_view bytes) {
  std::string format;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const auto c = static_cast<unsigned char>(bytes[at]);
    if (c == '\\') {
      format += "\\\\";
    } else if (c == '%') {
      format += "%%";
    } else if (c == '\'') {
      format += "'\\''";
    } else if (printable_ascii(c) && !(at == 0 && c == '-')) {
      format += static_cast<char>(c);
    } else {
      format += '\\';
      format += static_cast<char>('0' + (c >> 6));
      format += static_cast<char>('0' + ((c >> 3) & 7));
      format += static_cast<char>('0' + (c & 7));
    }
  }
  return format;
}

}  // namespace

void ShScript::line(std::string_view text) {
  text_ += text;
  text_ += '\n';
}

std::string ShScript::word(std::string_view value) {
  bool plain = true;
  for (char c : value) plain = plain && printable_ascii(static_cast<unsigned char>(c));
  if (plain) {
    std::string quoted = "'";
    for (char c : value) {
      if (c == '\'')
        quoted += "'\\''";
      else
        quoted += c;
    }
    return quoted + "'";
  }
  // Command substitution drops trailing newlines: a last "." keeps them,
  // and is taken off after. No multibyte encoding takes a byte below 0x30
  // as part of a character, so "." stays one of its own in any locale,
  // after a byte that the locale reads as a character's first.
  std::string name = "value_";
  name += std::to_string(++values_);
  std::string assignment = name;
  assignment.append("=$(printf '").append(printf_format(value)).append(".'); ");
  assignment.append(name).append("=${").append(name).append("%.}");
  line(assignment);
  std::string reference = "\"$";
  return reference.append(name).append("\"");
}

std::string printf_command(std::string_view bytes) {
  std::string command = "printf '";
  return command.append(printf_format(bytes)).append("'");
}

}  // namespace autopick
