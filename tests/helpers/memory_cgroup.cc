/*
 * Makes a child memory control group under the test's own, named after this process id. It writes
 * the limit to memory.max on cgroup v2 or memory.limit_in_bytes on v1, and removes the group on
 * destruction; failures go into why_not_ rather than being thrown.
 */
#include "tests/helpers/memory_cgroup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

#include "suite/platform/memory_limit.h"

namespace autopick::testing_support {

ScopedMemoryGroup::ScopedMemoryGroup(std::uint64_t limit) {
  const std::optional<MemoryControlGroup> parent = memory_control_group();
  if (!parent) {
    why_not_ = "this system shows no memory control group";
    return;
  }
  const std::string dir = parent->dir + "/auto-pick-test-" + std::to_string(::getpid());
  if (::mkdir(dir.c_str(), 0755) != 0) {
    why_not_ = "cannot make a memory control group in " + parent->dir + ": " + std::strerror(errno);
    return;
  }
  // Set before the limit is written, so the destructor still removes the folder when writing the
  // limit fails.
  dir_ = dir;
  std::ofstream limit_file(dir + (parent->v2 ? "/memory.max" : "/memory.limit_in_bytes"));
  if (!(limit_file << limit << std::flush)) why_not_ = "cannot set the limit of " + dir;
}

ScopedMemoryGroup::~ScopedMemoryGroup() {
  // Its processes have ended; the kernel may take a moment to let it go.
  for (int attempt = 0;
       !dir_.empty() && ::rmdir(dir_.c_str()) != 0 && errno == EBUSY && attempt < 100; ++attempt)
    ::usleep(10'000);
}

std::string ScopedMemoryGroup::enter_command() const {
  return "echo $$ > '" + dir_ + "/cgroup.procs'";
}

}  // namespace autopick::testing_support
