#include "subprocess.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "system_error.h"

namespace autopick {
namespace {

struct Pipe {
  FileDescriptor read;
  FileDescriptor write;
};

// When the suite runs with 0, 1 or 2 closed, a new pipe may land there and
// the child's dup2 onto 0..2 would clobber it; every end is kept above 2.
FileDescriptor above_standard_streams(FileDescriptor fd) {
  if (fd.get() > 2) return fd;
  int lifted = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
  if (lifted < 0) throw errno_error("fcntl F_DUPFD_CLOEXEC");
  return FileDescriptor(lifted);
}

Pipe make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw errno_error("pipe2");
  FileDescriptor read(fds[0]);
  FileDescriptor write(fds[1]);
  return {above_standard_streams(std::move(read)), above_standard_streams(std::move(write))};
}

void check_spawn_call(int rc, const char* call) {
  if (rc != 0) throw errno_error(rc, call);
}

class SpawnActions {
 public:
  SpawnActions() {
    check_spawn_call(::posix_spawn_file_actions_init(&actions_), "posix_spawn_file_actions_init");
  }
  ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;

  void dup_onto(const FileDescriptor& fd, int target) {
    check_spawn_call(::posix_spawn_file_actions_adddup2(&actions_, fd.get(), target),
                     "posix_spawn_file_actions_adddup2");
  }
  void close_from(int lowest) {
    check_spawn_call(::posix_spawn_file_actions_addclosefrom_np(&actions_, lowest),
                     "posix_spawn_file_actions_addclosefrom_np");
  }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// Signal dispositions and mask the suite (or its runner) set up must not
// leak into the hook.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    check_spawn_call(::posix_spawnattr_init(&attr_), "posix_spawnattr_init");
    sigset_t all;
    sigset_t none;
    ::sigfillset(&all);
    ::sigemptyset(&none);
    check_spawn_call(::posix_spawnattr_setsigdefault(&attr_, &all),
                     "posix_spawnattr_setsigdefault");
    check_spawn_call(::posix_spawnattr_setsigmask(&attr_, &none), "posix_spawnattr_setsigmask");
    check_spawn_call(
        ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK),
        "posix_spawnattr_setflags");
  }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attr_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

std::vector<char*> c_strings(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ProcessId current_process_id() { return ::getpid(); }

std::string signal_name(int signal_number) {
  const char* abbreviation = ::sigabbrev_np(signal_number);
  if (abbreviation == nullptr) return "unknown signal";
  return std::string("SIG") + abbreviation;
}

SpawnedChild spawn_piped(const std::vector<std::string>& argv,
                         const std::vector<std::string>& env) {
  if (argv.empty()) throw errno_error(EINVAL, "posix_spawn with no program");
  Pipe in = make_pipe();
  Pipe out = make_pipe();
  Pipe err = make_pipe();

  SpawnActions actions;
  actions.dup_onto(in.read, 0);
  actions.dup_onto(out.write, 1);
  actions.dup_onto(err.write, 2);
  actions.close_from(3);
  SpawnAttributes attributes;

  std::vector<char*> child_argv = c_strings(argv);
  std::vector<char*> child_env = c_strings(env);
  pid_t pid;
  int rc = ::posix_spawnp(&pid, argv[0].c_str(), actions.get(), attributes.get(), child_argv.data(),
                          child_env.data());
  if (rc != 0) throw errno_error(rc, "posix_spawn " + argv[0]);
  return {pid, std::move(in.write), std::move(out.read), std::move(err.read)};
}

ExitStatus wait_for_exit(ProcessId pid) {
  int status;
  pid_t rc;
  do {
    rc = ::waitpid(static_cast<pid_t>(pid), &status, 0);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) throw errno_error("waitpid " + std::to_string(pid));
  if (WIFSIGNALED(status))
    return {ExitStatus::Kind::signaled, WTERMSIG(status), static_cast<bool>(WCOREDUMP(status))};
  return {ExitStatus::Kind::exited, WEXITSTATUS(status), false};
}

void write_all_ignoring_errors(const FileDescriptor& fd, std::string_view data) {
  sigset_t pipe_signal;
  sigset_t previous;
  ::sigemptyset(&pipe_signal);
  ::sigaddset(&pipe_signal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  bool broken_pipe = false;
  while (!data.empty()) {
    ssize_t n = ::write(fd.get(), data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      broken_pipe = errno == EPIPE;
      break;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  // The failed write left a SIGPIPE pending on this thread; take it before
  // the mask comes back, or it would be delivered then.
  if (broken_pipe && !::sigismember(&previous, SIGPIPE)) {
    const timespec no_wait{};
    while (::sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

std::optional<std::string> read_to_end(const FileDescriptor& fd) {
  std::string data;
  char chunk[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return data;
    data.append(chunk, static_cast<std::size_t>(n));
  }
}

}  // namespace autopick
