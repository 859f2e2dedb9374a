#include "suite/support/sibling_lookup.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "suite/support/case_failure.h"
#include "suite/platform/environment.h"
#include "suite/support/environment_edits.h"
#include "suite/platform/filesystem.h"
#include "suite/text/lossy_utf8.h"
#include "suite/platform/paths.h"

namespace autopick {
namespace {

std::optional<std::string> beside_suite(std::string_view name,
                                        const std::function<std::string()>& self_exe) {
  std::string suite;
  try {
    suite = self_exe();
  } catch (const std::exception&) {
    return std::nullopt;  // the platform cannot tell where the suite is
  }
  std::string_view dir = parent_path(suite);
  if (last_component(dir) == "deps") dir = parent_path(dir);
  std::string path = join_path(dir, std::string(name).append(executable_suffix()));
  if (!entry_exists(path)) return std::nullopt;
  return path;
}

[[noreturn]] void fail_unannounced(std::string_view name, const std::vector<std::string>& env,
                                   SourceLocation where) {
  std::vector<std::string> announced;
  for (const std::string& entry : env) {
    std::string_view variable = env_entry_name(entry);
    if (variable.starts_with(kAnnouncementPrefix) && variable.size() > kAnnouncementPrefix.size())
      announced.emplace_back(variable.substr(kAnnouncementPrefix.size()));
  }
  std::sort(announced.begin(), announced.end());
  announced.erase(std::unique(announced.begin(), announced.end()), announced.end());

  std::string message = std::string(kAnnouncementPrefix).append(name);
  message.append(" is unset, and no ").append(name).append(" was found beside the suite\nhelp: ");
  if (announced.empty()) {
    message
        .append("run the suite as an integration test of the build (ctest) so that it announces ")
        .append(kAnnouncementPrefix)
        .append(name);
  } else {
    message.append("the build announces only these binaries: ");
    for (std::size_t i = 0; i < announced.size(); ++i)
      message.append(i == 0 ? "\"" : ", \"").append(announced[i]).append("\"");
  }
  fail(std::move(message), where);
}

// A launcher may search for a program named without a directory; the
// checked file is the one in the working directory.
std::string as_launcher_argument(std::string path) {
  if (!has_directory_part(path)) path = join_path(".", path);
  return path;
}

}  // namespace

std::vector<std::string> split_launcher(std::string_view launcher) {
  std::vector<std::string> pieces;
  for (;;) {
    std::size_t blank = launcher.find(' ');
    pieces.emplace_back(launcher.substr(0, blank));
    if (blank == std::string_view::npos) return pieces;
    launcher.remove_prefix(blank + 1);
  }
}

SiblingProgram find_sibling(std::string_view name, const std::vector<std::string>& env,
                            const std::function<std::string()>& self_exe, SourceLocation where) {
  std::optional<std::string> path = find_env(env, std::string(kAnnouncementPrefix).append(name));
  if (!path) path = beside_suite(name, self_exe);
  if (!path) fail_unannounced(name, env, where);

  try {
    require_regular_file(*path);
  } catch (const std::exception& e) {
    fail_step(std::string(name) + " binary must be built", e, where);
  }

  std::optional<std::string> launcher = find_env(env, kLauncherVariable);
  if (!launcher || !is_valid_utf8(*launcher)) return {std::move(*path), {}};
  std::vector<std::string> pieces = split_launcher(*launcher);
  SiblingProgram program{std::move(pieces.front()), {}, true};
  program.leading_args.assign(std::make_move_iterator(pieces.begin() + 1),
                              std::make_move_iterator(pieces.end()));
  program.leading_args.push_back(as_launcher_argument(std::move(*path)));
  return program;
}

}  // namespace autopick
