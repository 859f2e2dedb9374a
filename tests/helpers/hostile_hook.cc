// A fake hook that misbehaves in the way named by the file "hostile-mode"
// beside it (found through argv[0], the path the suite started), compiled
// so that it runs wherever the suite does:
//   exit          exits at once, reading nothing
//   flood         writes 4 MiB to stdout and to stderr at once, then reads
//   close-stdout  closes stdout, then writes 2000 lines to stderr
//   zero-write    reads its input, makes a write of no bytes to stdout
//                 once the suite is waiting to read, then prints the
//                 clean-startup envelope

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "suite/platform/paths.h"
#include "suite/platform/standard_streams.h"

namespace {

void drain_stdin() {
  char buffer[65536];
  while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
  }
}

// More than an enlarged pipe (1 MiB) holds, so that a host reading one
// stream after the other would never see either end.
void write_zeros(std::FILE* stream) {
  const std::string block(65536, '\0');
  for (int i = 0; i < 64; ++i) std::fwrite(block.data(), 1, block.size(), stream);
  std::fflush(stream);
}

// On a Windows pipe, a write of no bytes completes the reader's pending
// read with no bytes, which is not the end of the stream.
void write_nothing() {
#if defined(_WIN32)
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), "", 0, &written, nullptr);
#else
  [[maybe_unused]] const auto written = ::write(1, "", 0);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  using namespace autopick;
  use_binary_standard_streams();
  std::ifstream file(join_path(parent_path(argc > 0 ? argv[0] : ""), "hostile-mode"));
  const std::string mode((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (mode == "exit") return 0;
  if (mode == "flood") {
    std::thread errors(write_zeros, stderr);
    write_zeros(stdout);
    errors.join();
    drain_stdin();
    return 0;
  }
  if (mode == "close-stdout") {
    std::fclose(stdout);
    for (int i = 0; i < 2000; ++i) std::fprintf(stderr, "still here %d\n", i);
    return 0;
  }
  if (mode == "zero-write") {
    drain_stdin();
    // The suite's readers start with the hook; a moment later they wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    write_nothing();
    std::fputs(
        "{\"hookSpecificOutput\":{\"hookEventName\":\"SessionStart\",\"additionalContext\":"
        "\"<zem-live-auto-pick>\"}}\n",
        stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  std::fprintf(stderr, "hostile hook: unknown mode '%s'\n", mode.c_str());
  return 2;
}
