#include "runner/hook_freshness.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "runner/runner_rules.h"
#include "suite/platform/filesystem.h"
#include "suite/platform/paths.h"
#include "suite/platform/plain_files.h"
#include "suite/text/sha256.h"

namespace autopick {
namespace {

// Records are small; sources may be large.
constexpr std::size_t kRecordLimit = 64u << 20;
constexpr std::size_t kSourceLimit = 256u << 20;

bool is_absolute(std::string_view path) {
  if (!path.empty() && is_path_separator(path.front())) return true;
  return path.size() > 2 && path[1] == ':' && is_path_separator(path[2]);  // a drive's
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The sources a list names, each found where the build finds it: a relative
// one in the source folder (the first line), else in the binary folder.
std::vector<std::string> listed_sources(const std::string& list) {
  const std::vector<std::string> lines = lines_of(list);
  std::vector<std::string> sources;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    if (is_absolute(lines[i])) {
      sources.push_back(lines[i]);
    } else {
      const std::string in_sources = join_path(lines[0], lines[i]);
      sources.push_back(entry_exists(in_sources) || lines.size() < 2
                            ? in_sources
                            : join_path(lines[1], lines[i]));
    }
  }
  return sources;
}

std::string older_than(const std::string& source, const HookRecords& records,
                       const std::string& rebuild) {
  return std::string(kRuleOlderThanSources) + ": " + source + " changed after " + records.hook +
         " was built (did its build fail?); build it again: " + rebuild;
}

}  // namespace

std::optional<std::string> stale_hook_reason(const HookRecords& records,
                                             const std::string& rebuild) {
  const std::optional<std::int64_t> built = modification_time(records.hook);
  if (!built) return std::nullopt;
  const std::optional<std::string> began = read_file_if_present(records.began, kRecordLimit);
  const std::optional<std::string> finished = read_file_if_present(records.finished, kRecordLimit);
  const std::vector<std::string> finished_lines =
      finished ? lines_of(*finished) : std::vector<std::string>{};

  // A build whose start was not followed by the record of the hook built
  // stopped before the hook, unless the hook was written after that start
  // (a build of the hook alone). A coarse clock may give both one time: the
  // hook was then written as that build ran.
  if (began) {
    const std::string token = lines_of(*began).empty() ? "" : lines_of(*began)[0];
    const std::optional<std::int64_t> start = modification_time(records.began);
    if ((finished_lines.empty() || finished_lines[0] != token) && start && *built < *start)
      return std::string(kRuleBuildUnfinished) + ": a build began after " + records.hook +
             " was last built and ended without building it again (did a compile, a library "
             "or a step it needs fail, or did it build only part of the project?), so it may "
             "be the program of an older build; build it again: " +
             rebuild;
  }

  // What the hook was built from, as the build that built it recorded it:
  // the sources' contents, which a checkout or a copy of the build tree
  // elsewhere keeps, whatever times they are given.
  const std::optional<std::int64_t> recorded = modification_time(records.finished);
  if (finished && recorded && *built <= *recorded) {
    for (std::size_t i = 1; i < finished_lines.size(); ++i) {
      const std::string& line = finished_lines[i];
      const std::size_t blank = line.find(' ');
      if (blank == std::string::npos) continue;
      const std::string source = line.substr(blank + 1);
      // The build reads a source through a link, and so does its record.
      const std::optional<std::string> now =
          read_file_if_present(source, kSourceLimit, Links::kFollowed);
      if (now && sha256_hex(*now) != line.substr(0, blank))
        return older_than(source, records, rebuild);
    }
    return std::nullopt;
  }

  // A hook built after that record, by a build of it alone, has only the
  // sources' times to go by: strictly newer, as a coarse clock may give a
  // source and the hook one time.
  const std::optional<std::string> list = read_file_if_present(records.sources, kRecordLimit);
  if (!list) return std::nullopt;
  for (const std::string& source : listed_sources(*list)) {
    const std::optional<std::int64_t> changed = modification_time(source);
    if (changed && *changed > *built) return older_than(source, records, rebuild);
  }
  return std::nullopt;
}

}  // namespace autopick
