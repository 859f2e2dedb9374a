// A hook for the benchmarks: writes N bytes of ASCII (valid UTF-8) to
// standard output and standard error at once, in large writes, then the
// text of STREAM_EMITTER_TAIL, if set, to standard output. Arguments after
// N (a hook's own, when it runs as a launcher) are ignored.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

bool emit(int fd, std::size_t size) {
  const std::string block(1 << 20, 'a');
  while (size > 0) {
    const std::size_t n = size < block.size() ? size : block.size();
    ssize_t written = ::write(fd, block.data(), n);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::size_t size = std::strtoull(argv[1], nullptr, 10);
  bool err_ok = true;
  std::thread err([&] { err_ok = emit(2, size); });
  bool out_ok = emit(1, size);
  err.join();
  if (const char* tail = std::getenv("STREAM_EMITTER_TAIL"))
    out_ok =
        ::write(1, tail, std::strlen(tail)) == static_cast<ssize_t>(std::strlen(tail)) && out_ok;
  return out_ok && err_ok ? 0 : 1;
}
