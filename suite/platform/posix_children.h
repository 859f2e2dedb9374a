#pragma once

#include <spawn.h>

#include <string>
#include <vector>

#include "suite/platform/exit_status.h"

// POSIX: what the *_posix.cc files that start children share.
namespace autopick {

// A SIGCHLD left ignored (or SA_NOCLDWAIT) by whoever started this process
// is inherited across exec and makes the kernel reap our children itself,
// so that waitpid finds none. This puts the default disposition back, which
// also discards the signal but leaves each child to be waited for.
void keep_children_waitable();

// Spawn attributes under which a child starts with default signal
// dispositions and an empty mask: what this process (or whatever started
// it) set up must not leak into the child.
class DefaultSignals {
 public:
  DefaultSignals();
  ~DefaultSignals();
  DefaultSignals(const DefaultSignals&) = delete;
  DefaultSignals& operator=(const DefaultSignals&) = delete;

  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

// Throws the error of a posix_spawn call that returned `rc`, unless 0.
void check_spawn_call(int rc, const char* call);

// The NULL-ended array of C strings that exec takes, pointing into
// `strings`, which must outlive it.
std::vector<char*> c_strings(const std::vector<std::string>& strings);

// How a child ended, from the status waitpid gave.
ExitStatus exit_status_of(int status);

}  // namespace autopick
