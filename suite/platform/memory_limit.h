#pragma once

#include <cstdint>
#include <optional>
#include <string>

// How much memory the process may still take. Address space says little
// under a container's limit: a memory control group counts the pages a
// process touches, and kills it past its limit rather than failing an
// allocation.
namespace autopick {

// The control group that limits the process's memory, innermost: its
// folder, and whether it is of cgroup v2 (memory.max) or v1
// (memory.limit_in_bytes). None where the system has none.
struct MemoryControlGroup {
  std::string dir;
  bool v2 = false;
};
std::optional<MemoryControlGroup> memory_control_group();

// Bytes the process may still take, as far as the system tells: the
// headroom of every memory control group over it (v2 and v1, each
// ancestor's limit too) and the memory the system has available. None
// where nothing tells; on Windows, which commits what it allocates, an
// allocation that fails already says so.
std::optional<std::uint64_t> memory_available();

}  // namespace autopick
