#include "suite/support/reproduce_script.h"

#include <cstdint>
#include <limits>

#include "suite/platform/paths.h"
#include "suite/support/live_vorn_fixture.h"
#include "suite/text/sh_script.h"

namespace autopick {
namespace {

// Where the fixture holds the suite's pid, the script puts its own: the
// shell is the hook's parent, as the suite was. No process has this pid.
constexpr std::uint64_t kPidSlot = std::numeric_limits<std::uint64_t>::max();

void write_live_vorn_lines(ShScript& sh, const CaseTranscript::LiveVorn& live) {
  std::string dir = "\"$home\"/";
  dir.append(kRegistryFolder).append("/").append(sh.word(live.vorn_id));
  sh.line("mkdir -p " + dir + " && : >" + dir + "/" + kReadyFile + " || exit 1");
  const std::string info = live_vorn_info(live.vorn_id, live.session_id, kPidSlot);
  const std::string slot = std::to_string(kPidSlot);
  std::string writes = "{ ";
  for (std::size_t start = 0;;) {
    const std::size_t at = info.find(slot, start);
    writes.append(printf_command(std::string_view(info).substr(start, at - start))).append("; ");
    if (at == std::string::npos) break;
    writes += "printf %s \"$$\"; ";
    start = at + slot.size();
  }
  sh.line(writes + "} >" + dir + "/" + kInfoFile + " || exit 1");
}

}  // namespace

std::optional<std::string> reproduce_script(std::string_view test, const CaseTranscript& transcript,
                                            const std::string& working_directory) {
  if (!transcript.run) return std::nullopt;
  const HookCommand& run = *transcript.run;

  ShScript sh;
  std::string heading = "# Runs vorn plugin-session-start as ";
  heading.append(test).append(
      " ran it, in a fresh home; its output and exit status are the hook's.");
  sh.line(heading);
  std::string cd = "cd ";
  sh.line(cd.append(sh.word(working_directory)).append(" || exit 1"));
  sh.line("home=$(mktemp -d \"${TMPDIR:-/tmp}/auto-pick-home-XXXXXX\") || exit 1");
  sh.line("trap 'rm -rf \"$home\"' EXIT");
  sh.line("case $home in /*) ;; *) home=$(pwd -P)/$home ;; esac");
  if (transcript.live_vorn) write_live_vorn_lines(sh, *transcript.live_vorn);
  sh.line(printf_command(run.payload).append(" | ("));
  // The variables' names are the hook contract's, which the shell takes
  // as they are.
  for (const EnvEdit& edit : run.env_edits) {
    if (!edit.value) {
      sh.line("  unset " + edit.name);
    } else {
      const std::string value =
          *edit.value == transcript.home ? std::string("$home") : sh.word(*edit.value);
      sh.line("  " + edit.name + "=" + value + "; export " + edit.name);
    }
  }
  // A program named with no folder is looked up in PATH by the shell; the
  // suite looks up only a launcher there.
  std::string program = run.program;
  if (!run.search_program && !has_directory_part(program)) program.insert(0, "./");
  std::string command = "  exec ";
  command += sh.word(program);
  for (const std::string& arg : run.args) command.append(" ").append(sh.word(arg));
  sh.line(command);
  sh.line(")");
  return sh.text();
}

}  // namespace autopick
