#pragma once

#include <string>
#include <string_view>

namespace autopick {

// What a removal left behind, as its report says it: the first entry that
// stayed and why, and how many more did ("PATH: why (and 3 more)").
class LeftBehind {
 public:
  void add(std::string_view path, std::string_view why);
  bool empty() const { return count_ == 0; }
  const std::string& text() const { return text_; }

 private:
  unsigned count_ = 0;
  std::string text_;
};

}  // namespace autopick
