#include "suite/support/reproduce_script.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "suite/platform/paths.h"
#include "suite/support/live_vorn_fixture.h"
#include "suite/text/sh_script.h"

namespace autopick {
namespace {

// Where the fixture holds the suite's pid, the script puts its own: the
// shell is the hook's parent, as the suite was. No process has this pid.
constexpr std::uint64_t kPidSlot = std::numeric_limits<std::uint64_t>::max();

// An entry the script makes in its home: the words of its path from the
// home down, each a name in the folder before it, and the variable that
// holds its inode once made.
struct MadeEntry {
  std::vector<std::string> path;
  bool folder;
  std::string id;
};

// The home's path, from the folder the script runs in: under TMPDIR, made
// absolute from the working folder as the suite makes it, else /tmp. $PWD
// is exact where $(pwd) would drop a name's last newlines, and an absolute
// template is never an option of mktemp's.
void make_home_lines(ShScript& sh) {
  sh.line("home=${TMPDIR:-/tmp}");
  sh.line("case $home in /*) ;; *) home=${PWD%/}/$home ;; esac");
  sh.line("case $home in */) ;; *) home=$home/ ;; esac");
  sh.line("home=$(mktemp -d \"${home}auto-pick-home-XXXXXX\") || exit 1");
}

// The removal of the home when the script ends. It removes only what the
// script made, each entry reached from the home one folder at a time and
// only while every folder on the way, and the entry, still has the inode
// it was made with: never through a link or a mount the hook put there.
// rmdir takes a folder only when it is empty and no mount; a home that
// stays holds what the hook left, and is named after the hook's output.
void leave_home_lines(ShScript& sh, const std::vector<MadeEntry>& made) {
  sh.line(
      "made_id() { set -- \"$(ls -di \"$1\" 2>/dev/null)\"; set -- \"${1#\"${1%%[0-9]*}\"}\"; "
      "set -- \"${1%%[!0-9]*}\"; [ -n \"$1\" ] && printf %s \"$1\"; }");
  sh.line("is_made() { [ -n \"$2\" ] && [ \"$(made_id \"$1\")\" = \"$2\" ]; }");
  sh.line("enter_made() { cd -P \"$1\" 2>/dev/null && is_made . \"$2\"; }");
  sh.line(
      "# When the script ends, the home goes, as far as it holds only what the script made, "
      "and stays, named on stderr, where it holds more.");
  sh.line("leave_home() {");
  for (auto entry = made.rbegin(); entry != made.rend(); ++entry) {
    std::string removal = "  (enter_made \"$home\" \"$made_home\"";
    // The folders on the way, made (and listed) before what they hold.
    for (const MadeEntry& folder : made)
      if (folder.folder && folder.path.size() < entry->path.size() &&
          std::equal(folder.path.begin(), folder.path.end(), entry->path.begin()))
        removal.append(" && enter_made ./")
            .append(folder.path.back())
            .append(" \"$")
            .append(folder.id + "\"");
    const std::string name = "./" + entry->path.back();
    removal.append(" && is_made ").append(name).append(" \"$").append(entry->id).append("\"");
    removal.append(entry->folder ? " && rmdir " : " && rm -f ").append(name);
    sh.line(removal.append(") 2>/dev/null"));
  }
  sh.line("  is_made \"$home\" \"$made_home\" && rmdir \"$home\" 2>/dev/null");
  sh.line(
      "  if [ -e \"$home\" ] || [ -h \"$home\" ]; then printf '%s: kept, since it holds what this "
      "script did not make\\n' \"$home\" >&2; fi");
  sh.line("}");
  sh.line("made_home=$(made_id \"$home\") || { rmdir \"$home\"; exit 1; }");
  sh.line("trap leave_home EXIT");
  // An interrupt (Ctrl-C on a hook that hangs) ends the script through its
  // EXIT trap, which dash and busybox sh do not run for a signal itself.
  sh.line("trap 'exit 129' HUP; trap 'exit 130' INT; trap 'exit 143' TERM");
}

// The registry folders and files of the case's live session, in the order
// the script makes them. The folders' own words come first, so that each
// word's variable, where it needs one, is set before the functions use it.
std::vector<MadeEntry> live_vorn_entries(ShScript& sh, const CaseTranscript::LiveVorn& live) {
  const std::string id = sh.word(live.vorn_id);
  return {{{kRegistryFolder}, true, "made_1"},
          {{kRegistryFolder, id}, true, "made_2"},
          {{kRegistryFolder, id, kReadyFile}, false, "made_3"},
          {{kRegistryFolder, id, kInfoFile}, false, "made_4"}};
}

std::string in_home(const MadeEntry& entry) {
  std::string path = "\"$home\"";
  for (const std::string& word : entry.path) path.append("/").append(word);
  return path;
}

void write_live_vorn_lines(ShScript& sh, const CaseTranscript::LiveVorn& live,
                           const std::vector<MadeEntry>& made) {
  sh.line("mkdir " + in_home(made[0]) + " " + in_home(made[1]) + " && : >" + in_home(made[2]) +
          " || exit 1");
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
  sh.line(writes + "} >" + in_home(made[3]) + " || exit 1");
  std::string ids;
  for (const MadeEntry& entry : made)
    ids.append(entry.id).append("=$(made_id ").append(in_home(entry)).append(") && ");
  sh.line(ids.append(": || exit 1"));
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
  make_home_lines(sh);
  std::vector<MadeEntry> made;
  if (transcript.live_vorn) made = live_vorn_entries(sh, *transcript.live_vorn);
  leave_home_lines(sh, made);
  if (transcript.live_vorn) write_live_vorn_lines(sh, *transcript.live_vorn, made);
  // The edits are made in the script's own shell, so that the hook can run
  // as a simple command, in the one child the shell forks for the pipeline's
  // subshell below. The variables' names are the hook contract's, which the
  // shell takes as they are.
  for (const EnvEdit& edit : run.env_edits) {
    if (!edit.value) {
      sh.line("unset " + edit.name);
    } else {
      const std::string value =
          *edit.value == transcript.home ? std::string("$home") : sh.word(*edit.value);
      sh.line(edit.name + "=" + value + "; export " + edit.name);
    }
  }
  std::string program = run.program;
  if (!run.search_program && !has_directory_part(program)) {
    sh.line(
        "# The suite started the hook by its bare name, its argv[0] too; sh starts a program of "
        "the working folder only by a path, which is the hook's argv[0] here.");
    program.insert(0, "./");
  }
  // The hook runs in a subshell of the pipeline, lest a shell that runs a
  // pipeline's last command in its own process (ksh, zsh) lose the trap.
  // exec skips the shell's builtins and functions, as the suite's search
  // does, but bash and busybox take a word beginning with '-' for an option
  // of it, and dash's takes no "--": such a word, which names no builtin or
  // function, is a simple command, which the subshell runs as its last.
  std::string command = printf_command(run.payload);
  command.append(program.starts_with('-') ? " | (" : " | (exec ").append(sh.word(program));
  for (const std::string& arg : run.args) command.append(" ").append(sh.word(arg));
  sh.line(command.append(")"));
  return sh.text();
}

}  // namespace autopick
