/*
 * Reports on this platform that there is no memory control group and no figure for available
 * memory.
 */
#include "suite/platform/memory_limit.h"

namespace autopick {

std::optional<MemoryControlGroup> memory_control_group() { return std::nullopt; }

std::optional<std::uint64_t> memory_available() { return std::nullopt; }

}  // namespace autopick
