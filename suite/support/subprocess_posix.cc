#include "subprocess.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>
#include <utility>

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

// A larger pipe means fewer, larger reads of big outputs; it costs the
// kernel time, so only streams that already filled the default get one.
// Best effort: the kernel may refuse the size, and the default still works.
void enlarge_pipe(const FileDescriptor& fd) {
  constexpr int kPipeSize = 1 << 20;
  ::fcntl(fd.get(), F_SETPIPE_SZ, kPipeSize);
}

// Memory for captured output. Large chunks come straight from the kernel,
// so that each goes back the moment it has been copied out, and are backed
// by huge pages where the kernel offers them, which makes first touches far
// cheaper. Small ones come from the heap: unmapping is costly in a process
// with several threads, and most hooks print little.
class CaptureChunk {
 public:
  explicit CaptureChunk(std::size_t capacity) : capacity_(capacity), mapped_(capacity >= kMapFrom) {
    if (!mapped_) {
      data_ = new char[capacity_];
      return;
    }
    void* memory =
        ::mmap(nullptr, capacity_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char*>(memory);
    ::madvise(data_, capacity_, MADV_HUGEPAGE);
  }
  ~CaptureChunk() { release(); }
  CaptureChunk(CaptureChunk&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        capacity_(other.capacity_),
        size_(other.size_),
        mapped_(other.mapped_) {}
  CaptureChunk& operator=(CaptureChunk&&) = delete;

  void release() {
    if (data_ == nullptr) return;
    if (mapped_)
      ::munmap(data_, capacity_);
    else
      delete[] data_;
    data_ = nullptr;
  }
  char* free_space() { return data_ + size_; }
  std::size_t free_size() const { return capacity_ - size_; }
  void grow(std::size_t n) { size_ += n; }
  std::string_view bytes() const { return {data_, size_}; }

 private:
  static constexpr std::size_t kMapFrom = 2 << 20;

  char* data_;
  std::size_t capacity_;
  std::size_t size_ = 0;
  bool mapped_;
};

// Chunks double with the output up to a cap, so that assembling the string
// costs at most half again, and for large outputs only a few MiB more.
std::size_t next_chunk_size(std::size_t captured) {
  constexpr std::size_t kFirst = 64 * 1024;
  constexpr std::size_t kLargest = 16 << 20;
  return captured < kFirst ? kFirst : captured < kLargest ? captured : kLargest;
}

// Hints that a large string's storage be backed by huge pages before it is
// first written; only whole pages inside it are advised.
void advise_huge_pages(char* data, std::size_t size) {
  constexpr std::size_t kPage = 4096;
  const auto start = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kPage - 1);
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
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

// A SIGCHLD left ignored (or SA_NOCLDWAIT) by whoever started the suite is
// inherited across exec and makes the kernel reap our children itself, so
// that waitpid finds none. The default disposition also discards the
// signal, but leaves the child to be waited for.
void keep_children_waitable() {
  struct sigaction action;
  if (::sigaction(SIGCHLD, nullptr, &action) != 0) throw errno_error("sigaction SIGCHLD");
  if (action.sa_handler != SIG_IGN && (action.sa_flags & SA_NOCLDWAIT) == 0) return;
  if (action.sa_handler == SIG_IGN) action.sa_handler = SIG_DFL;
  action.sa_flags &= ~SA_NOCLDWAIT;
  if (::sigaction(SIGCHLD, &action, nullptr) != 0) throw errno_error("sigaction SIGCHLD");
}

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

SpawnedChild spawn_piped(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         bool search_path) {
  if (argv.empty()) throw errno_error(EINVAL, "posix_spawn with no program");
  keep_children_waitable();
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
  const auto spawn = search_path ? ::posix_spawnp : ::posix_spawn;
  int rc = spawn(&pid, argv[0].c_str(), actions.get(), attributes.get(), child_argv.data(),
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
  constexpr std::size_t kLargeStream = 64 * 1024;
  std::vector<CaptureChunk> chunks;
  std::size_t captured = 0;
  bool enlarged = false;
  for (;;) {
    if (!enlarged && captured >= kLargeStream) {
      enlarge_pipe(fd);
      enlarged = true;
    }
    if (chunks.empty() || chunks.back().free_size() == 0)
      chunks.emplace_back(next_chunk_size(captured));
    CaptureChunk& chunk = chunks.back();
    ssize_t n = ::read(fd.get(), chunk.free_space(), chunk.free_size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    chunk.grow(static_cast<std::size_t>(n));
    captured += static_cast<std::size_t>(n);
  }
  std::string bytes;
  bytes.reserve(captured);
  if (captured >= (4u << 20)) advise_huge_pages(bytes.data(), captured);
  for (CaptureChunk& chunk : chunks) {
    bytes.append(chunk.bytes());
    chunk.release();
  }
  return bytes;
}

}  // namespace autopick
