// A stand-in for `vorn plugin-session-start`, the session-start hook of a
// coding-assistant host, so that the suite runs end to end without the real
// product. It implements only what the suite's contract fixes.

#include <cstdio>
#include <exception>
#include <iostream>
#include <iterator>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "suite/platform/environment.h"
#include "suite/platform/standard_streams.h"
#include "vorn/json_fields.h"
#include "vorn/session_start.h"

namespace {

int session_start() {
  std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());

  vorn::SessionStart start;
  try {
    start.payload = vorn::read_text_fields(input);
  } catch (const std::runtime_error& e) {
    std::cerr << "vorn plugin-session-start: malformed payload on stdin: " << e.what() << "\n";
    return 1;
  }
  // As UTF-8 on every system: on Windows, getenv gives the ANSI copy, with
  // "?" for each character the code page lacks, and the home is lost.
  start.zem_home = autopick::get_env("ZEM_HOME");
  start.handoff_child = autopick::get_env("VORN_HANDOFF_CHILD") == "1";
  std::cout << vorn::session_start_output(start) << std::flush;
  return std::cout ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  autopick::use_binary_standard_streams();
  if (argc != 2 || std::string_view(argv[1]) != "plugin-session-start") {
    std::cerr << "vorn: unknown subcommand" << (argc > 1 ? std::string(" '") + argv[1] + "'" : "")
              << "; usage: vorn plugin-session-start\n";
    return 2;
  }
  // Whatever goes wrong ends in a message and a failed exit, never a crash.
  // No message repeats the payload or the registry, so none can mention
  // auto-pick.
  try {
    return session_start();
  } catch (const std::bad_alloc&) {
    std::fputs("vorn plugin-session-start: out of memory\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vorn plugin-session-start: %s\n", e.what());
  }
  return 1;
}
