#pragma once

#include <functional>
#include <string>

// Runs a piece of a test in a forked child, for what must not touch the
// test process itself: another user, a lowered limit, a mount namespace.
namespace autopick::testing_support {

struct ChildRun {
  // 0 when `body` returned, 2 when it threw, -1 when it had not finished
  // after `timeout_s` seconds and was killed (taken to hang), -3 when it
  // died otherwise.
  int code;
  std::string text;  // what `body` returned, or what it threw
};

ChildRun run_in_child(const std::function<std::string()>& body, int timeout_s = 60);

// In such a child: closes every descriptor from 3 up (but the one that
// carries the result back) and lowers the limit to 4, so that exactly one
// descriptor is free: for good, or the soft limit alone, which the child
// may raise again.
void keep_one_descriptor_free(bool for_good = true);

// In such a child: becomes nobody (65534) for good. Throws when it cannot.
void become_nobody();

}  // namespace autopick::testing_support
