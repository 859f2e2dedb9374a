// A fake hook, compiled so that it runs wherever the suite does: it reads
// its input to the end, then prints the files "canned-stdout" and
// "canned-stderr" beside itself byte for byte and exits with the number in
// "canned-exit". helpers/canned_hook.cc copies it where a test needs it.
// The suite starts a hook by the path it checked, so argv[0] names where
// the hook is, on systems that cannot tell a program its own path too.

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "suite/platform/paths.h"
#include "suite/platform/standard_streams.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace autopick;
  use_binary_standard_streams();
  try {
    const std::string dir(parent_path(argc > 0 ? argv[0] : ""));
    char buffer[65536];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    const std::string out = read_file(join_path(dir, "canned-stdout"));
    const std::string err = read_file(join_path(dir, "canned-stderr"));
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    std::fwrite(err.data(), 1, err.size(), stderr);
    // Windows takes all 32 bits of the code (a crash is 3221225477).
    return static_cast<int>(std::stoul(read_file(join_path(dir, "canned-exit"))));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "canned hook: %s\n", e.what());
    return 125;
  }
}
