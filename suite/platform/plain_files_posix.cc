/*
 * POSIX bodies of the whole-file helpers. Reading opens the path, optionally refusing a link,
 * checks through that same descriptor that it is a regular file, then reads no more than the size
 * fstat reported, in 64 KiB chunks. Writing removes whatever is at the path and then creates the
 * file exclusively, so a link left there is never written through. Modification times come from
 * stat and are scaled to nanoseconds.
 */
#include "suite/platform/plain_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <utility>

#include "suite/platform/eintr.h"
#include "suite/platform/file_descriptor.h"
#include "suite/platform/system_error.h"

namespace autopick {

bool read_file_in_chunks(const std::string& path, Links links,
                         const std::function<void(std::string_view)>& take) {
  // O_NONBLOCK: opening a FIFO put in the file's place must not wait for
  // a writer.
  const int flags =
      O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links == Links::kNotFollowed ? O_NOFOLLOW : 0);
  FileDescriptor file(retry_on_eintr([&] { return ::open(path.c_str(), flags); }));
  if (!file.valid()) {
    // Only a missing file counts as absent; a link refused by O_NOFOLLOW fails with another error
    // and is thrown.
    if (errno == ENOENT) return false;
    throw errno_error("open " + path);
  }
  struct stat st;
  if (::fstat(file.get(), &st) != 0) throw errno_error("fstat " + path);
  // Checked on the open descriptor rather than the path, so the file tested is the file read; a
  // FIFO or directory is refused here.
  if (!S_ISREG(st.st_mode)) throw std::runtime_error(path + " is not a regular file");
  // What it held when opened: a file that some process keeps writing to
  // still comes to an end.
  auto left = static_cast<std::uint64_t>(st.st_size);
  char chunk[64 * 1024];
  while (left > 0) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof chunk));
    const ssize_t got = retry_on_eintr([&] { return ::read(file.get(), chunk, want); });
    if (got < 0) throw errno_error("read " + path);
    // A file that shrank after fstat ends the loop early instead of waiting for more.
    if (got == 0) break;
    take(std::string_view(chunk, static_cast<std::size_t>(got)));
    left -= static_cast<std::uint64_t>(got);
  }
  return true;
}

void write_new_file(const std::string& path, std::string_view contents) {
  // Removing first lets O_EXCL succeed where an old file stood; if something recreates the path in
  // between, the open fails instead of writing through it.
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
    // ENOTDIR also means absent: a path through a regular file, such as "f/x", names nothing.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw errno_error("stat " + path);
  }
#if defined(__APPLE__)
  const struct timespec& written = st.st_mtimespec;
#else
  const struct timespec& written = st.st_mtim;
#endif
  // Whole seconds scaled to nanoseconds plus the fraction: 2 s and 500 ns give 2,000,000,500.
  return static_cast<std::int64_t>(written.tv_sec) * 1'000'000'000 + written.tv_nsec;
}

}  // namespace autopick
