#pragma once

// POSIX: what the *_posix.cc files that start children share.
namespace autopick {

// A SIGCHLD left ignored (or SA_NOCLDWAIT) by whoever started this process
// is inherited across exec and makes the kernel reap our children itself,
// so that waitpid finds none. This puts the default disposition back, which
// also discards the signal but leaves each child to be waited for.
void keep_children_waitable();

}  // namespace autopick
