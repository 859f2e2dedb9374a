#include "tests/helpers/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <stdexcept>

#include "suite/platform/file_descriptor.h"
#include "suite/platform/system_error.h"

namespace autopick::testing_support {
namespace {

// Where the result goes back: high enough to leave the low descriptors to
// the code under test, which a lowered limit confines to them.
constexpr int kResultDescriptor = 100;

void write_text(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

ChildRun run_in_child(const std::function<std::string()>& body, int timeout_s) {
  int ends[2];
  if (::pipe(ends) != 0) throw errno_error("pipe");
  FileDescriptor read_end(ends[0]);
  FileDescriptor write_end(ends[1]);
  const pid_t child = ::fork();
  if (child < 0) throw errno_error("fork");
  if (child == 0) {
    read_end.reset();
    if (::dup2(write_end.get(), kResultDescriptor) < 0) ::_exit(3);
    write_end.reset();
    int code = 0;
    std::string text;
    try {
      text = body();
    } catch (const std::exception& e) {
      code = 2;
      text = e.what();
    }
    write_text(kResultDescriptor, text);
    ::_exit(code);
  }
  write_end.reset();
  // The text is read as it comes, so that a child writing more than a pipe
  // holds can finish; a child that has not ended by the limit is killed.
  std::string text;
  bool open = true;
  bool exited = false;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  for (;;) {
    pollfd ready{read_end.get(), POLLIN, 0};
    if (open && ::poll(&ready, 1, 10) > 0) {
      char buffer[4096];
      const ssize_t n = ::read(read_end.get(), buffer, sizeof buffer);
      if (n > 0)
        text.append(buffer, static_cast<std::size_t>(n));
      else
        open = false;
    } else if (!open) {
      ::usleep(10'000);
    }
    if (!exited) exited = ::waitpid(child, &status, WNOHANG) == child;
    if (exited && !open) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      if (!exited) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
      }
      return {-1, "killed after " + std::to_string(timeout_s) + " s"};
    }
  }
  if (!WIFEXITED(status)) return {-3, text};
  return {WEXITSTATUS(status), text};
}

void keep_one_descriptor_free(bool for_good) {
  for (int fd = 3; fd < kResultDescriptor; ++fd) ::close(fd);
  rlimit four;
  if (::getrlimit(RLIMIT_NOFILE, &four) != 0) throw errno_error("getrlimit RLIMIT_NOFILE");
  four.rlim_cur = 4;
  if (for_good) four.rlim_max = 4;
  if (::setrlimit(RLIMIT_NOFILE, &four) != 0) throw errno_error("setrlimit RLIMIT_NOFILE");
}

void become_nobody() {
  constexpr uid_t kNobody = 65534;
  if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) throw errno_error("becoming nobody");
}

}  // namespace autopick::testing_support
