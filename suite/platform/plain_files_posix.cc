#include "suite/platform/plain_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

#include "suite/platform/eintr.h"
#include "suite/platform/file_descriptor.h"
#include "suite/platform/system_error.h"

namespace autopick {

std::optional<std::string> read_file_if_present(const std::string& path, std::size_t limit) {
  FileDescriptor file(retry_on_eintr(
      [&] { return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); }));
  if (!file.valid()) {
    if (errno == ENOENT) return std::nullopt;
    throw errno_error("open " + path);
  }
  struct stat st;
  if (::fstat(file.get(), &st) != 0) throw errno_error("fstat " + path);
  if (!S_ISREG(st.st_mode)) throw std::runtime_error(path + " is not a regular file");
  std::string bytes;
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t got = retry_on_eintr([&] { return ::read(file.get(), chunk, sizeof chunk); });
    if (got < 0) throw errno_error("read " + path);
    if (got == 0) return bytes;
    if (static_cast<std::size_t>(got) > limit - bytes.size())
      throw std::runtime_error(path + " holds more than " + std::to_string(limit) + " bytes");
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
}

void write_new_file(const std::string& path, std::string_view contents) {
  remove_file_if_present(path);
  // O_EXCL makes the file or fails, a link at the path included.
  FileDescriptor file(retry_on_eintr(
      [&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644); }));
  if (!file.valid()) throw errno_error("open " + path);
  write_all_and_close(std::move(file), contents, path);
}

void remove_file_if_present(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw errno_error("unlink " + path);
}

std::optional<std::int64_t> modification_time(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw errno_error("stat " + path);
  }
#if defined(__APPLE__)
  const struct timespec& written = st.st_mtimespec;
#else
  const struct timespec& written = st.st_mtim;
#endif
  return static_cast<std::int64_t>(written.tv_sec) * 1'000'000'000 + written.tv_nsec;
}

}  // namespace autopick
