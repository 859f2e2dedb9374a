#include "suite/platform/supervised_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(AUTO_PICK_HAVE_CHILD_SUBREAPER)
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <set>
#include <thread>

#include "suite/platform/eintr.h"
#include "suite/platform/posix_children.h"
#include "suite/platform/system_error.h"
#include "suite/text/report_text.h"

namespace autopick {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// The parent of process `pid` as /proc tells it; nothing when it is gone.
// The name in parentheses may hold blanks and parentheses itself, so the
// fields are read after its last ')'.
std::optional<pid_t> parent_of(const char* pid) {
  const std::string path = std::string("/proc/") + pid + "/stat";
  FileDescriptor file(retry_on_eintr([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
  if (!file.valid()) return std::nullopt;
  char buffer[1024];
  const ssize_t got = retry_on_eintr([&] { return ::read(file.get(), buffer, sizeof buffer); });
  if (got <= 0) return std::nullopt;
  const std::string_view stat(buffer, static_cast<std::size_t>(got));
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string_view::npos || name_end + 4 > stat.size()) return std::nullopt;
  // ") S 1234 ..."
  const std::string fields(stat.substr(name_end + 4));
  char* end = nullptr;
  const long parent = std::strtol(fields.c_str(), &end, 10);
  if (end == fields.c_str()) return std::nullopt;
  return static_cast<pid_t>(parent);
}

// Stops every process below `root` that /proc lists, as each is found, so
// that none can start another unseen; returns them all, without `root`.
// Nothing is found where /proc is missing.
std::set<pid_t> stop_descendants(pid_t root) {
  std::set<pid_t> tree{root};
  for (bool grew = true; grew;) {
    grew = false;
    std::unique_ptr<DIR, DirCloser> proc(::opendir("/proc"));
    if (!proc) break;
    while (const dirent* entry = ::readdir(proc.get())) {
      char* end = nullptr;
      const long pid = std::strtol(entry->d_name, &end, 10);
      if (end == entry->d_name || *end != '\0' || tree.count(static_cast<pid_t>(pid)) != 0)
        continue;
      const std::optional<pid_t> parent = parent_of(entry->d_name);
      if (!parent || tree.count(*parent) == 0) continue;
      ::kill(static_cast<pid_t>(pid), SIGSTOP);
      tree.insert(static_cast<pid_t>(pid));
      grew = true;
    }
  }
  tree.erase(root);
  return tree;
}

}  // namespace

SupervisedProcess::SupervisedProcess(const std::vector<std::string>& argv,
                                     const std::vector<std::string>& env) {
  if (argv.empty()) throw errno_error(EINVAL, "posix_spawn with no program");
  keep_children_waitable();
#if defined(AUTO_PICK_HAVE_CHILD_SUBREAPER)
  // A process the hook leaves comes to us, not to init, when its parent
  // ends: it is then still below us, and ended with the rest. Where the
  // kernel refuses (before Linux 3.4, or qemu-user: EINVAL), it goes to
  // init, as on a system without the call.
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0 && errno != EINVAL)
    throw errno_error("prctl PR_SET_CHILD_SUBREAPER");
#endif
  DefaultSignals attributes;
  std::vector<char*> child_argv = c_strings(argv);
  std::vector<char*> child_env = c_strings(env);
  const bool search = argv[0].find('/') == std::string::npos;
  pid_t pid;
  const int rc = (search ? ::posix_spawnp : ::posix_spawn)(
      &pid, argv[0].c_str(), nullptr, attributes.get(), child_argv.data(), child_env.data());
  if (rc != 0) throw errno_error(rc, "posix_spawn " + shown_name(argv[0]));
  pid_ = pid;
}

SupervisedProcess::~SupervisedProcess() {
  if (ended_) return;
  try {
    end_tree();
  } catch (const std::exception&) {
  }
}

std::optional<ExitStatus> SupervisedProcess::wait_for(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The looks grow sparser as the wait goes on: a run that ends at once is
  // seen at once, a long one costs little.
  std::chrono::milliseconds pause(1);
  while (!ended_) {
    int status;
    const pid_t done =
        retry_on_eintr([&] { return ::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG); });
    if (done < 0) throw errno_error("waitpid " + std::to_string(pid_));
    if (done != 0) {
      ended_ = exit_status_of(status);
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return std::nullopt;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
  return ended_;
}

ExitStatus SupervisedProcess::end_tree() {
  if (ended_) return *ended_;
  const auto root = static_cast<pid_t>(pid_);
  ::kill(root, SIGSTOP);
  for (const pid_t pid : stop_descendants(::getpid())) ::kill(pid, SIGKILL);
  ::kill(root, SIGKILL);
  int status;
  if (retry_on_eintr([&] { return ::waitpid(root, &status, 0); }) < 0)
    throw errno_error("waitpid " + std::to_string(pid_));
  ended_ = exit_status_of(status);
  // What was given to us, ended too, is ours to reap.
  while (retry_on_eintr([&] { return ::waitpid(-1, &status, WNOHANG); }) > 0) {
  }
  return *ended_;
}

}  // namespace autopick
