// A fake hook for the concurrency tests, compiled so that it runs wherever
// the suite does. It appends "start T" and, 50 ms later, "end T" to the
// file RUN_LOG names (T in nanoseconds of the system clock), then passes
// every case but the clear one, where it prints the tag.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

#include "suite/platform/environment.h"
#include "suite/platform/standard_streams.h"

namespace {

void log_event(const std::string& log, const char* event) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  std::ofstream(log, std::ios::app | std::ios::binary)
      << event << ' ' << std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() << '\n';
}

}  // namespace

int main() {
  using namespace autopick;
  use_binary_standard_streams();
  const std::string payload((std::istreambuf_iterator<char>(std::cin)),
                            std::istreambuf_iterator<char>());
  const std::string log = get_env("RUN_LOG").value_or("runs.log");
  log_event(log, "start");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  log_event(log, "end");
  if (payload.find("kethra") != std::string::npos) return 0;
  if (payload.find("clear") != std::string::npos) {
    std::fputs("<zem-live-auto-pick>\n", stdout);
  } else if (get_env("VORN_HANDOFF_CHILD") != "1") {
    std::fputs(R"({"hookSpecificOutput":{"hookEventName":"SessionStart",)"
               R"("additionalContext":"<zem-live-auto-pick>"}})"
               "\n",
               stdout);
  }
  return 0;
}
