#pragma once

#include <string>
#include <string_view>

// A POSIX sh script that hands programs exact bytes, written in printable
// ASCII alone, so that a report carries it unchanged: a value holding any
// other byte (a newline, a control character, UTF-8 or not) is made by
// printf's octal escapes.
namespace autopick {

class ShScript {
 public:
  // Appends `text` and a newline.
  void line(std::string_view text);

  // A word the shell reads as exactly `value`: single-quoted, or, where
  // `value` holds a byte that is no printable ASCII, a variable set by a
  // line appended first.
  std::string word(std::string_view value);

  const std::string& text() const { return text_; }

 private:
  std::string text_;
  int values_ = 0;
};

// A printf command that writes exactly `bytes`, in printable ASCII.
std::string printf_command(std::string_view bytes);

}  // namespace autopick
