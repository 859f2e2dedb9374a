#include "suite/platform/memory_limit.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

namespace autopick {
namespace {

#if defined(AUTO_PICK_HAVE_PROC_CGROUPS)

std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> words;
  std::string word;
  std::istringstream in(line);
  while (std::getline(in, word, separator)) words.push_back(word);
  return words;
}

// Where the hierarchy that holds `path` is mounted: cgroup2, or the cgroup
// (v1) file system carrying the memory controller. A folder of it below
// the mount's own root; empty when none is mounted.
std::string mounted_folder(const std::string& path, bool v2) {
  std::ifstream mounts("/proc/self/mountinfo");
  for (std::string line; std::getline(mounts, line);) {
    const std::size_t dash = line.find(" - ");
    if (dash == std::string::npos) continue;
    const std::vector<std::string> fields = split(line.substr(0, dash), ' ');
    const std::vector<std::string> after = split(line.substr(dash + 3), ' ');
    if (fields.size() < 5 || after.size() < 3) continue;
    const bool matches =
        v2 ? after[0] == "cgroup2"
           : after[0] == "cgroup" && std::ranges::count(split(after[2], ','), "memory") > 0;
    if (!matches) continue;
    const std::string& root = fields[3];
    if (root == "/") return fields[4] + (path == "/" ? "" : path);
    if (path == root) return fields[4];
    if (path.starts_with(root + "/")) return fields[4] + path.substr(root.size());
  }
  return {};
}

// The groups of the process that can limit memory, innermost first.
std::vector<MemoryControlGroup> groups() {
  std::vector<MemoryControlGroup> found;
  std::ifstream cgroups("/proc/self/cgroup");
  for (std::string line; std::getline(cgroups, line);) {
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const bool v2 = line.substr(0, first) == "0" && controllers.empty();
    if (!v2 && std::ranges::count(split(controllers, ','), "memory") == 0) continue;
    const std::string dir = mounted_folder(line.substr(second + 1), v2);
    if (!dir.empty()) found.push_back({dir, v2});
  }
  // A v2 group limits memory only where its hierarchy has the controller.
  std::erase_if(found, [](const MemoryControlGroup& group) {
    return group.v2 && !std::ifstream(group.dir + "/memory.current");
  });
  return found;
}

std::optional<std::uint64_t> read_number(const std::string& file) {
  std::ifstream in(file);
  std::uint64_t value = 0;
  if (!(in >> value)) return std::nullopt;  // "max", or no such file
  return value;
}

// The least headroom of `group` and its ancestors, up to the root of its
// hierarchy (the first folder up that holds no usage file).
std::optional<std::uint64_t> headroom(const MemoryControlGroup& group) {
  const std::string limit_file = group.v2 ? "/memory.max" : "/memory.limit_in_bytes";
  const std::string usage_file = group.v2 ? "/memory.current" : "/memory.usage_in_bytes";
  std::optional<std::uint64_t> least;
  for (std::string dir = group.dir; !dir.empty(); dir.resize(dir.rfind('/'))) {
    const std::optional<std::uint64_t> usage = read_number(dir + usage_file);
    if (!usage) break;
    if (const std::optional<std::uint64_t> limit = read_number(dir + limit_file)) {
      const std::uint64_t room = *limit > *usage ? *limit - *usage : 0;
      least = least ? std::min(*least, room) : room;
    }
  }
  return least;
}

// MemAvailable of /proc/meminfo, in bytes.
std::optional<std::uint64_t> system_available() {
  std::ifstream meminfo("/proc/meminfo");
  for (std::string line; std::getline(meminfo, line);) {
    if (!line.starts_with("MemAvailable:")) continue;
    std::istringstream in(line.substr(13));
    std::uint64_t kib = 0;
    if (in >> kib) return kib * 1024;
  }
  return std::nullopt;
}

#endif

}  // namespace

std::optional<MemoryControlGroup> memory_control_group() {
#if defined(AUTO_PICK_HAVE_PROC_CGROUPS)
  std::vector<MemoryControlGroup> found = groups();
  if (!found.empty()) return found.front();
#endif
  return std::nullopt;
}

std::optional<std::uint64_t> memory_available() {
#if defined(AUTO_PICK_HAVE_PROC_CGROUPS)
  std::optional<std::uint64_t> least = system_available();
  for (const MemoryControlGroup& group : groups()) {
    if (const std::optional<std::uint64_t> room = headroom(group))
      least = least ? std::min(*least, *room) : *room;
  }
  return least;
#else
  return std::nullopt;
#endif
}

}  // namespace autopick
