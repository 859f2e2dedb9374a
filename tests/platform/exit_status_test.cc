#include "suite/platform/exit_status.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include <string>

namespace autopick {
namespace {

// The plain POSIX build names signals from a table of its own; it must name
// each one as the C library does where the library can tell.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 32)
TEST(ExitStatus, NamesEverySignalAsTheCLibraryDoes) {
  for (int signal_number = 1; signal_number < SIGRTMIN; ++signal_number) {
    const char* name = ::sigabbrev_np(signal_number);
    if (name == nullptr) continue;  // kept by the C library for itself
    EXPECT_EQ(describe({ExitStatus::Kind::signaled, signal_number, false}),
              "signal: " + std::to_string(signal_number) + " (SIG" + name + ")");
  }
}
#endif

}  // namespace
}  // namespace autopick
