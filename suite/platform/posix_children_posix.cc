/*
 * Shared pieces for starting children with posix_spawn: putting back a SIGCHLD disposition that
 * keeps children waitable, spawn attributes that reset signals, and error checks for the spawn
 * calls. It also builds argv and envp arrays and decodes waitpid statuses.
 */
#include "suite/platform/posix_children.h"

#include <signal.h>
#include <sys/wait.h>

#include "suite/platform/system_error.h"

namespace autopick {

void keep_children_waitable() {
  struct sigaction action;
  if (::sigaction(SIGCHLD, nullptr, &action) != 0) throw errno_error("sigaction SIGCHLD");
  // Nothing changes when SIGCHLD is neither ignored nor flagged SA_NOCLDWAIT, so a handler
  // installed elsewhere stays.
  if (action.sa_handler != SIG_IGN && (action.sa_flags & SA_NOCLDWAIT) == 0) return;
  if (action.sa_handler == SIG_IGN) action.sa_handler = SIG_DFL;
  // Other flags and any real handler are kept; only the parts that make the kernel reap children
  // are cleared.
  action.sa_flags &= ~SA_NOCLDWAIT;
  if (::sigaction(SIGCHLD, &action, nullptr) != 0) throw errno_error("sigaction SIGCHLD");
}

void check_spawn_call(int rc, const char* call) {
  // The posix_spawn family returns its error number instead of setting errno, so rc itself is
  // passed on.
  if (rc != 0) throw errno_error(rc, call);
}

DefaultSignals::DefaultSignals() {
  check_spawn_call(::posix_spawnattr_init(&attr_), "posix_spawnattr_init");
  sigset_t all;
  sigset_t none;
  ::sigfillset(&all);
  ::sigemptyset(&none);
  // Every signal is set back to its default and the mask starts empty; the flags below make
  // posix_spawn apply both.
  check_spawn_call(::posix_spawnattr_setsigdefault(&attr_, &all), "posix_spawnattr_setsigdefault");
  check_spawn_call(::posix_spawnattr_setsigmask(&attr_, &none), "posix_spawnattr_setsigmask");
  check_spawn_call(
      ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK),
      "posix_spawnattr_setflags");
}

DefaultSignals::~DefaultSignals() { ::posix_spawnattr_destroy(&attr_); }

std::vector<char*> c_strings(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  // Each pointer stays valid only while its string is unchanged; the const_cast only fits exec's
  // signature.
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

ExitStatus exit_status_of(int status) {
  // Anything not signaled is read as an exit, so this expects a status from a child that ended,
  // not one that stopped.
  if (!WIFSIGNALED(status)) return {ExitStatus::Kind::exited, WEXITSTATUS(status), false};
#if defined(WCOREDUMP)
  const bool core_dumped = WCOREDUMP(status);
#else
  const bool core_dumped = false;  // not reported by this system
#endif
  return {ExitStatus::Kind::signaled, WTERMSIG(status), core_dumped};
}

}  // namespace autopick
