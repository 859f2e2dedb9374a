#include "suite/platform/subprocess.h"

#if !defined(AUTO_PICK_HAVE_ADDCLOSEFROM_NP)
#include <dirent.h>
#endif
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "suite/platform/eintr.h"
#include "suite/platform/posix_children.h"
#include "suite/platform/system_error.h"
#include "suite/text/report_text.h"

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

#if defined(AUTO_PICK_HAVE_PIPE2)
// Pipes are born close-on-exec, so concurrent starts never see each other's.
std::unique_lock<std::mutex> lock_pipes_and_starts() { return {}; }

Pipe make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw errno_error("pipe2");
  FileDescriptor read(fds[0]);
  FileDescriptor write(fds[1]);
  return {above_standard_streams(std::move(read)), above_standard_streams(std::move(write))};
}
#else
// A pipe is close-on-exec only a moment after it is made; a child started
// by another thread in that moment would inherit it, and our reader would
// never see the end of its stream. Making pipes and starting children take
// turns closes that window.
std::mutex pipes_and_starts;
std::unique_lock<std::mutex> lock_pipes_and_starts() {
  return std::unique_lock<std::mutex>(pipes_and_starts);
}

Pipe make_pipe() {
  int fds[2];
  if (::pipe(fds) != 0) throw errno_error("pipe");
  FileDescriptor read(fds[0]);
  FileDescriptor write(fds[1]);
  for (const FileDescriptor* end : {&read, &write})
    if (::fcntl(end->get(), F_SETFD, FD_CLOEXEC) != 0) throw errno_error("fcntl FD_CLOEXEC");
  return {above_standard_streams(std::move(read)), above_standard_streams(std::move(write))};
}
#endif

#if !defined(AUTO_PICK_HAVE_ADDCLOSEFROM_NP)
// Owns a directory stream.
struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// The descriptors this process holds, as a descriptor directory lists them
// (one can stand above a limit lowered after it was opened); nothing where
// no such listing exists. A /dev/fd that does not list the descriptor it is
// read through shows only 0 to 2 (as on a BSD without fdescfs) and is not
// taken.
std::optional<std::vector<int>> listed_descriptors() {
  for (const char* listing : {"/proc/self/fd", "/dev/fd"}) {
    std::unique_ptr<DIR, DirCloser> dir(::opendir(listing));
    if (!dir) continue;
    const int own = ::dirfd(dir.get());
    std::vector<int> fds;
    bool saw_own = false;
    while (const dirent* entry = ::readdir(dir.get())) {
      char* end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      if (end == entry->d_name || *end != '\0' || fd < 0 || fd > INT_MAX) continue;
      if (fd == own)
        saw_own = true;
      else
        fds.push_back(static_cast<int>(fd));
    }
    if (saw_own) return fds;
  }
  return std::nullopt;
}
#endif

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

  // Closes every descriptor from 3 up in the child, also those the suite
  // inherited without close-on-exec.
  void close_the_rest() {
#if defined(AUTO_PICK_HAVE_ADDCLOSEFROM_NP)
    check_spawn_call(::posix_spawn_file_actions_addclosefrom_np(&actions_, 3),
                     "posix_spawn_file_actions_addclosefrom_np");
#else
    // Our own descriptors are all close-on-exec; only the others need
    // closing, and they stay open while the suite runs.
    const long limit = ::sysconf(_SC_OPEN_MAX);
    if (std::optional<std::vector<int>> listed = listed_descriptors()) {
      for (int fd : *listed) close_in_child(fd, limit);
      return;
    }
    for (int fd = 3, end = scan_end(limit); fd < end; ++fd) close_in_child(fd, limit);
#endif
  }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
#if !defined(AUTO_PICK_HAVE_ADDCLOSEFROM_NP)
  // Where the descriptors go up to, for a system that lists none. The limit
  // alone is not enough: one opened before it was lowered ("ulimit -n"
  // lowers the hard limit too) stands above it. Where the system can say
  // which is the highest open one (F_MAXFD), that ends the scan; elsewhere
  // it goes to 65,536, the default hard limit of the common systems.
  static int scan_end(long limit) {
#if defined(F_MAXFD)
    if (const int highest = ::fcntl(0, F_MAXFD); highest >= 0) return highest + 1;
#endif
    constexpr long kCeiling = 1L << 16;
    return static_cast<int>(std::min(std::max(limit, kCeiling), 1L << 20));
  }

  // Keeps `fd` from the child unless it is a standard stream or already
  // close-on-exec. A close action for a descriptor at or above the limit is
  // refused (EBADF), and one opened before the limit was lowered can stand
  // there; close-on-exec is the only way to keep it from the child.
  void close_in_child(int fd, long limit) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (fd < 3 || flags < 0 || (flags & FD_CLOEXEC) != 0) return;
    if (fd >= limit) {
      if (::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != 0) throw errno_error("fcntl FD_CLOEXEC");
      return;
    }
    check_spawn_call(::posix_spawn_file_actions_addclose(&actions_, fd),
                     "posix_spawn_file_actions_addclose");
  }
#endif

  posix_spawn_file_actions_t actions_;
};

// The file a start by `program` ran: the program itself when it names a
// directory or nothing was searched, else the first executable file of that
// name in PATH, as posix_spawnp looks (an empty entry is the working
// directory; no PATH at all means the system's default).
std::optional<std::string> file_started(const std::string& program, bool search_path) {
  if (!search_path || program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/bin:/usr/bin";
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string dir = dirs.substr(start, end - start);
    const std::string file = (dir.empty() ? "." : dir) + "/" + program;
    struct stat st;
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0)
      return file;
    if (end == dirs.size()) return std::nullopt;
    start = end + 1;
  }
}

// The first `size` bytes of `file`, or fewer when it is shorter.
std::string head_of(const std::string& file, std::size_t size) {
  FileDescriptor fd(retry_on_eintr([&] { return ::open(file.c_str(), O_RDONLY | O_CLOEXEC); }));
  std::string bytes(size, '\0');
  std::size_t got = 0;
  while (fd.valid() && got < size) {
    const ssize_t n =
        retry_on_eintr([&] { return ::read(fd.get(), bytes.data() + got, size - got); });
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// An unsigned field of `width` bytes at `at` of an ELF file's head, in the
// file's byte order; nothing when the head is too short.
std::optional<std::uint64_t> elf_field(std::string_view head, std::size_t at, std::size_t width,
                                       bool big_endian) {
  if (at > head.size() || width > head.size() - at) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const auto byte = static_cast<unsigned char>(head[big_endian ? at + i : at + width - 1 - i]);
    value = value << 8 | byte;
  }
  return value;
}

constexpr std::string_view kElfMagic =
    "\x7F"
    "ELF";

// The loader an ELF program names (its PT_INTERP), when its head holds it.
std::optional<std::string> elf_loader(std::string_view head) {
  const bool wide = head.size() > 4 && head[4] == 2;        // ELFCLASS64
  const bool big_endian = head.size() > 5 && head[5] == 2;  // ELFDATA2MSB
  const auto field = [&](std::size_t at32, std::size_t at64, std::size_t width32,
                         std::size_t width64) {
    return elf_field(head, wide ? at64 : at32, wide ? width64 : width32, big_endian);
  };
  const auto phoff = field(28, 32, 4, 8);
  const auto phentsize = field(42, 54, 2, 2);
  const auto phnum = field(44, 56, 2, 2);
  if (!phoff || !phentsize || !phnum) return std::nullopt;
  constexpr std::uint64_t kInterpreter = 3;  // PT_INTERP
  for (std::uint64_t i = 0; i < *phnum; ++i) {
    const std::uint64_t entry = *phoff + i * *phentsize;
    if (entry > head.size()) return std::nullopt;
    const auto type = elf_field(head, entry, 4, big_endian);
    const auto offset = elf_field(head, entry + (wide ? 8 : 4), wide ? 8 : 4, big_endian);
    const auto size = elf_field(head, entry + (wide ? 32 : 16), wide ? 8 : 4, big_endian);
    if (!type || !offset || !size) return std::nullopt;
    if (*type != kInterpreter) continue;
    if (*offset > head.size() || *size > head.size() - *offset) return std::nullopt;
    std::string loader(head.substr(*offset, *size));
    loader.resize(std::min(loader.find('\0'), loader.size()));
    return loader;
  }
  return std::nullopt;
}

// What the first line of a "#!" script names, up to its first blank.
std::string script_interpreter(std::string_view head) {
  std::string_view line = head.substr(2, std::min(head.find('\n'), head.size()) - 2);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return std::string(line.substr(0, line.find_first_of(" \t\r")));
}

// Throws the error of a start that failed with `error`. A file that exists
// but fails as if it did not names a program the system could not load:
// the interpreter of a "#!" script, or the loader of a program.
[[noreturn]] void throw_start_failure(int error, const std::string& program, bool search_path) {
  const std::system_error failure = errno_error(error, "posix_spawn " + shown_name(program));
  const std::optional<std::string> file = file_started(program, search_path);
  struct stat st;
  if (!file || (error != ENOENT && error != ELOOP) || ::stat(file->c_str(), &st) != 0)
    throw failure;
  const std::string head = head_of(*file, 64 * 1024);
  std::string why;
  if (head.starts_with("#!")) {
    const std::string interpreter = shown_name(script_interpreter(head));
    why = "the interpreter its first line names, '" + interpreter + "', " +
          (error == ELOOP ? "may be this script itself, or start a chain of scripts too long to "
                            "follow"
                          : "may be missing");
  } else if (error == ENOENT && head.starts_with(kElfMagic)) {
    const std::optional<std::string> loader = elf_loader(head);
    why = loader ? "it is a program whose loader, '" + *loader + "', may be missing"
                 : "its loader may be missing";
  } else if (error == ENOENT) {
    why = "its interpreter or loader may be missing";
  } else {
    throw failure;
  }
  const std::string where =
      *file == program ? "the file exists" : "'" + shown_name(*file) + "' exists";
  throw std::runtime_error(failure.what() + std::string(" (") + where + ": " + why + ")");
}

}  // namespace

SpawnedChild spawn_piped(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         bool search_path) {
  if (argv.empty()) throw errno_error(EINVAL, "posix_spawn with no program");
  keep_children_waitable();
  std::unique_lock<std::mutex> turn = lock_pipes_and_starts();
  Pipe in = make_pipe();
  Pipe out = make_pipe();
  Pipe err = make_pipe();

  SpawnActions actions;
  actions.dup_onto(in.read, 0);
  actions.dup_onto(out.write, 1);
  actions.dup_onto(err.write, 2);
  actions.close_the_rest();
  DefaultSignals attributes;

  std::vector<char*> child_argv = c_strings(argv);
  std::vector<char*> child_env = c_strings(env);
  pid_t pid;
  const auto spawn = search_path ? ::posix_spawnp : ::posix_spawn;
  int rc = spawn(&pid, argv[0].c_str(), actions.get(), attributes.get(), child_argv.data(),
                 child_env.data());
  if (rc != 0) throw_start_failure(rc, argv[0], search_path);
  return {pid, std::move(in.write), std::move(out.read), std::move(err.read)};
}

ExitStatus wait_for_exit(ProcessId pid) {
  int status;
  if (retry_on_eintr([&] { return ::waitpid(static_cast<pid_t>(pid), &status, 0); }) < 0)
    throw errno_error("waitpid " + std::to_string(pid));
  return exit_status_of(status);
}

void write_all_ignoring_errors(const FileDescriptor& fd, std::string_view data) {
  sigset_t pipe_signal;
  sigset_t previous;
  ::sigemptyset(&pipe_signal);
  ::sigaddset(&pipe_signal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  while (!data.empty()) {
    ssize_t n = retry_on_eintr([&] { return ::write(fd.get(), data.data(), data.size()); });
    if (n < 0) break;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  // A write to a reader that went away left a SIGPIPE pending on this
  // thread; take it before the mask comes back, or it would be delivered
  // then. sigwait returns at once for a pending signal.
  sigset_t pending;
  if (!::sigismember(&previous, SIGPIPE) && ::sigpending(&pending) == 0 &&
      ::sigismember(&pending, SIGPIPE)) {
    int taken;
    ::sigwait(&pipe_signal, &taken);
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

std::optional<std::string> read_to_end(const FileDescriptor& fd) {
  // The string doubles as it fills, so that copying costs at most as much
  // again as the stream.
  std::string bytes(4096, '\0');
  std::size_t size = 0;
  for (;;) {
    if (size == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t got =
        retry_on_eintr([&] { return ::read(fd.get(), bytes.data() + size, bytes.size() - size); });
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace autopick
