#include "runner/hook_freshness.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "runner/runner_rules.h"
#include "suite/platform/paths.h"
#include "suite/platform/plain_files.h"

namespace autopick {
namespace {

bool is_absolute(std::string_view path) {
  if (!path.empty() && is_path_separator(path.front())) return true;
  return path.size() > 2 && path[1] == ':' && is_path_separator(path[2]);  // a drive's
}

// The sources a record lists, relative ones taken from its first line.
std::vector<std::string> listed_sources(const std::string& record) {
  std::vector<std::string> sources;
  std::string folder;
  bool first = true;
  for (std::size_t start = 0; start < record.size();) {
    const std::size_t end = std::min(record.find('\n', start), record.size());
    const std::string line = record.substr(start, end - start);
    start = end + 1;
    if (first) {
      folder = line;
      first = false;
    } else if (!line.empty()) {
      sources.push_back(is_absolute(line) ? line : join_path(folder, line));
    }
  }
  return sources;
}

}  // namespace

std::optional<std::string> stale_hook_reason(const HookRecords& records,
                                             const std::string& rebuild) {
  const std::optional<std::int64_t> built = modification_time(records.hook);
  if (!built) return std::nullopt;

  // A build whose record of its start was not followed by the record of the
  // hook built stopped before the hook, unless the hook was written after
  // that start (a build of the hook alone). A coarse clock may give both one
  // time: the hook was then written as that build ran.
  if (const std::optional<std::string> began = read_file_if_present(records.began)) {
    const std::optional<std::string> finished = read_file_if_present(records.finished);
    const std::optional<std::int64_t> start = modification_time(records.began);
    if (finished != began && start && *built < *start)
      return std::string(kRuleBuildUnfinished) + ": a build of it began and stopped before " +
             records.hook +
             " was built again (did a compile, a library or a step it needs fail?), so it may be "
             "the program of an older build; build it again: " +
             rebuild;
  }

  // Strictly newer: a coarse clock may give a source and the hook one time.
  const std::optional<std::string> record = read_file_if_present(records.sources);
  if (!record) return std::nullopt;
  for (const std::string& source : listed_sources(*record)) {
    const std::optional<std::int64_t> changed = modification_time(source);
    if (changed && *changed > *built)
      return std::string(kRuleOlderThanSources) + ": " + source + " changed after " + records.hook +
             " was built (did its build fail?); build it again: " + rebuild;
  }
  return std::nullopt;
}

}  // namespace autopick
