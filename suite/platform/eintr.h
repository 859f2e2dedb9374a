#pragma once

#include <cerrno>

namespace autopick {

// Makes the call again for as long as it fails with EINTR (returns -1 with
// errno set so), and returns its last result.
template <typename Call>
auto retry_on_eintr(Call call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

}  // namespace autopick
