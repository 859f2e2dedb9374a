/*
 * Builds the hook command. vorn_cmd finds the sibling program and appends the subcommand, then
 * records environment edits in order: each home variable is set to home, then each cleared
 * variable is removed. The edits stay an ordered list, so a later set_env on a removed name comes
 * after its removal.
 */
#include "suite/support/hook_command.h"

#include "suite/platform/environment.h"
#include "suite/platform/process.h"
#include "suite/support/hook_contract.h"
#include "suite/support/sibling_lookup.h"

namespace autopick {

void HookCommand::set_env(std::string name, std::string value) {
  env_edits.push_back({std::move(name), std::move(value)});
}

void HookCommand::remove_env(std::string name) {
  env_edits.push_back({std::move(name), std::nullopt});
}

HookCommand vorn_cmd(const std::string& home, SourceLocation where) {
  SiblingProgram sibling =
      find_sibling(kHookExecutable, environment_entries(), self_executable_path, where);
  HookCommand command{
      std::move(sibling.program), std::move(sibling.leading_args), {}, {}, sibling.search_path};
  command.args.emplace_back(kHookSubcommand);
  for (const char* name : kHomeVariables) command.set_env(name, home);
  for (const char* name : kClearedVariables) command.remove_env(name);
  return command;
}

}  // namespace autopick
