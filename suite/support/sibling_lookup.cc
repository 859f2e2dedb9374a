#include "suite/support/sibling_lookup.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "suite/platform/environment.h"
#include "suite/platform/filesystem.h"
#include "suite/platform/paths.h"
#include "suite/support/case_failure.h"
#include "suite/support/environment_edits.h"
#include "suite/support/run_hook.h"

namespace autopick {
namespace {

struct Beside {
  std::optional<std::string> path;  // of the sibling, when something is there
  std::string folder;               // searched
  std::string unknown;              // why the suite's place is unknown, if it is
};

Beside beside_suite(std::string_view name, const std::function<std::string()>& self_exe) {
  std::string suite;
  try {
    suite = self_exe();
  } catch (const std::exception& e) {
    return {std::nullopt, {}, e.what()};
  }
  std::string_view dir = parent_path(suite);
  if (last_component(dir) == "deps") dir = parent_path(dir);
  std::string path = join_path(dir, std::string(name).append(executable_suffix()));
  if (!entry_exists(path)) return {std::nullopt, std::string(dir), {}};
  return {std::move(path), std::string(dir), {}};
}

[[noreturn]] void fail_unannounced(std::string_view name, const std::vector<std::string>& env,
                                   const Beside& searched, SourceLocation where) {
  std::vector<std::string> announced;
  for (const std::string& entry : env) {
    std::string_view variable = env_entry_name(entry);
    if (variable.starts_with(kAnnouncementPrefix) && variable.size() > kAnnouncementPrefix.size())
      announced.emplace_back(variable.substr(kAnnouncementPrefix.size()));
  }
  std::sort(announced.begin(), announced.end());
  announced.erase(std::unique(announced.begin(), announced.end()), announced.end());

  const std::string variable = std::string(kAnnouncementPrefix).append(name);
  std::string message = variable;
  if (searched.unknown.empty()) {
    message.append(" is unset, and no ").append(name).append(" was found beside the suite in '");
    message.append(searched.folder).append("'");
  } else {
    // Putting the hook beside the suite cannot help here.
    message.append(" is unset, and the suite cannot look for ").append(name);
    message.append(" beside itself, since it cannot tell where it is: ").append(searched.unknown);
  }
  message.append("\nhelp: ");
  if (announced.empty()) {
    message
        .append("run the suite as an integration test of the build (ctest) so that it announces ")
        .append(variable);
  } else {
    message.append("the build announces only these binaries: ");
    for (std::size_t i = 0; i < announced.size(); ++i)
      message.append(i == 0 ? "\"" : ", \"").append(announced[i]).append("\"");
  }
  message.append("; or set ").append(variable).append(" to the path of your ").append(name);
  if (searched.unknown.empty())
    message.append(", or put ").append(name).append(" beside the suite");
  fail(std::move(message), where);
}

// The launcher setting split into the launcher and its leading arguments.
// A setting that would not run the launcher as written fails the case: one
// that is not text, and one with an empty word, which would name no
// launcher or reach it as an empty argument.
std::vector<std::string> launcher_words(const std::string& launcher, SourceLocation where) {
  const std::string lead = std::string(kRunContext) + ": " + std::string(kLauncherVariable);
  if (!is_passable_env_value(launcher))
    fail(lead + " holds an unpaired surrogate, which is no text, so it names no launcher", where);
  std::vector<std::string> words = split_launcher(launcher);
  if (words.front().empty())
    fail(lead + " is set, but its first word is empty, so it names no launcher", where);
  if (words.back().empty())
    fail(lead + " ends in a blank, which would hand the launcher an empty last argument", where);
  if (std::find(words.begin(), words.end(), "") != words.end())
    fail(lead + " holds two blanks in a row, which would hand the launcher an empty argument",
         where);
  return words;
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
  if (!path) {
    Beside beside = beside_suite(name, self_exe);
    if (!beside.path) fail_unannounced(name, env, beside, where);
    path = std::move(beside.path);
  }

  try {
    require_regular_file(*path);
  } catch (const std::exception& e) {
    // A relative path is taken from the suite's working directory, which
    // under CTest is the build's test folder, not the caller's.
    std::string cause = e.what();
    try {
      if (const std::string absolute = absolute_path(*path); !path->empty() && absolute != *path)
        cause.append(" (a relative path, tried as '").append(absolute).append("')");
    } catch (const std::exception&) {
    }
    fail(std::string(name) + " binary must be built: " + cause, where);
  }

  std::optional<std::string> launcher = find_env(env, kLauncherVariable);
  if (!launcher) return {std::move(*path), {}};
  std::vector<std::string> pieces = launcher_words(*launcher, where);
  SiblingProgram program{std::move(pieces.front()), {}, true};
  program.leading_args.assign(std::make_move_iterator(pieces.begin() + 1),
                              std::make_move_iterator(pieces.end()));
  program.leading_args.push_back(as_launcher_argument(std::move(*path)));
  return program;
}

}  // namespace autopick
