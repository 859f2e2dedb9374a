/*
 * Keeps the first path and reason, plus a running count of later entries.
 */
#include "suite/platform/left_behind.h"

namespace autopick {

void LeftBehind::add(std::string_view path, std::string_view why) {
  if (++count_ == 1) {
    text_.assign(path).append(": ").append(why);
    return;
  }
  // From the third entry on, cuts the previous count suffix before writing the new one.
  if (count_ > 2) text_.resize(text_.rfind(" (and "));
  text_.append(" (and ").append(std::to_string(count_ - 1)).append(" more)");
}

}  // namespace autopick
