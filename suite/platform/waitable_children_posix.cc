/*
 * Puts SIGCHLD back to its default when it was inherited as ignored or with SA_NOCLDWAIT, keeping
 * any other handler and flags, so that waitpid can still reap each child.
 */
#include "suite/platform/waitable_children.h"

#include <signal.h>

#include "suite/platform/system_error.h"

namespace autopick {

void keep_children_waitable() {
  struct sigaction action;
  if (::sigaction(SIGCHLD, nullptr, &action) != 0) throw errno_error("sigaction SIGCHLD");
  if (action.sa_handler != SIG_IGN && (action.sa_flags & SA_NOCLDWAIT) == 0) return;
  if (action.sa_handler == SIG_IGN) action.sa_handler = SIG_DFL;
  action.sa_flags &= ~SA_NOCLDWAIT;
  if (::sigaction(SIGCHLD, &action, nullptr) != 0) throw errno_error("sigaction SIGCHLD");
}

}  // namespace autopick
