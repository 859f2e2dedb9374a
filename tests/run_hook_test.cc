/*
 * Exercises run_hook, which starts a hook command, writes a payload to its stdin and returns both
 * output streams with an ExitStatus, along with the helpers read_to_end, describe and vorn_cmd.
 * Where a child is needed, the cases run /bin/sh or /bin/cat as the hook and check the captured
 * bytes. Failures to start or to wait come out as a CaseFailure, which run_failure turns into its
 * message. Signal state, inherited descriptors and environment edits are observed from inside the
 * child through /proc and the shell.
 */
#include "run_hook.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <cstdint>

#include "case_failure.h"
#include "file_descriptor.h"
#include "helpers/scoped_env.h"
#include "helpers/scratch.h"
#include "subprocess.h"

namespace autopick {
namespace {

using testing_support::ScopedEnv;
using testing_support::ScratchDir;
using testing_support::write_script;

// Wraps a shell snippet as a HookCommand: the program, the arguments after it, no environment
// edits, and the bytes for stdin, which default to empty.
HookCommand shell(std::string script, std::string payload = {}) {
  return {"/bin/sh", {"-c", std::move(script)}, {}, std::move(payload)};
}

// Returns the message of the CaseFailure that run_hook throws. If run_hook returns normally, the
// test is marked failed and an empty string comes back, so the caller's comparison fails as well.
// Other exception types propagate.
std::string run_failure(HookCommand command) {
  try {
    run_hook(std::move(command));
  } catch (const CaseFailure& failure) {
    return failure.what();
  }
  ADD_FAILURE() << "run_hook did not fail";
  return {};
}

TEST(RunHook, FeedsThePayloadExactlyThenEndOfInput) {
  // The explicit length of 14 keeps the embedded NUL and what follows it: 7 bytes of braces, 1
  // NUL, 1 byte 0xFF and 5 for " tail". cat can only exit once its stdin reaches end of input, so
  // a passing run also shows that input was closed.
  const std::string payload = std::string("{\"a\":1}\0\xFF tail", 14);
  HookOutput output = run_hook({"/bin/cat", {}, {}, payload});
  EXPECT_TRUE(output.status.success());
  EXPECT_EQ(output.stdout_bytes, payload);
  EXPECT_EQ(output.stderr_bytes, "");
}

TEST(RunHook, CapturesBothStreamsAndTheExitCode) {
  // In printf, \377 is the octal byte 0xFF, so stdout must carry bytes that are not valid text
  // unchanged.
  HookOutput output = run_hook(shell("printf 'out\\377'; printf 'err' >&2; exit 7"));
  EXPECT_EQ(output.stdout_bytes, "out\xFF");
  EXPECT_EQ(output.stderr_bytes, "err");
  EXPECT_EQ(output.status.kind, ExitStatus::Kind::exited);
  EXPECT_EQ(output.status.code, 7);
  EXPECT_EQ(describe(output.status), "exit status: 7");
}

TEST(RunHook, ReportsAChildKilledByASignal) {
  // The shell kills itself after writing, so output written before the signal is still captured,
  // and the status is signaled rather than exited.
  HookOutput output = run_hook(shell("printf partial; kill -KILL $$"));
  EXPECT_EQ(output.stdout_bytes, "partial");
  EXPECT_EQ(output.status.kind, ExitStatus::Kind::signaled);
  EXPECT_EQ(describe(output.status), "signal: 9 (SIGKILL)");
  EXPECT_FALSE(output.status.success());
}

TEST(RunHook, SurvivesAChildThatNeverReadsALargePayload) {
  // The 1 MiB payload is more than a pipe holds. The child exits without reading any of it, so
  // run_hook must still finish and report success when the read end of stdin is gone.
  HookOutput output = run_hook(shell("printf done", std::string(1 << 20, 'p')));
  EXPECT_TRUE(output.status.success());
  EXPECT_EQ(output.stdout_bytes, "done");
}

TEST(RunHook, DrainsLargeOutputOnBothStreamsWithoutDeadlock) {
  // stderr is filled first: a runner that drained stdout before stderr
  // would wedge here.
  constexpr std::size_t kSize = 64u << 20;
  // 67108864 is kSize written out: 64 MiB of zeros on each stream, far beyond a pipe's buffer, so
  // neither stream can be left unread while the other is drained.
  HookOutput output = run_hook(shell("head -c 67108864 /dev/zero >&2; head -c 67108864 /dev/zero"));
  EXPECT_TRUE(output.status.success());
  EXPECT_EQ(output.stdout_bytes.size(), kSize);
  EXPECT_EQ(output.stderr_bytes.size(), kSize);
}

TEST(RunHook, ChildHoldsOnlyItsThreeStandardDescriptors) {
  // A descriptor the suite left inheritable must not reach the hook.
  FileDescriptor inheritable(::open("/dev/null", O_RDONLY));
  // Opened without O_CLOEXEC, so this descriptor would survive exec unless run_hook limits what
  // the child receives.
  ASSERT_TRUE(inheritable.valid());
  // ls lists the shell's table, not its own.
  HookOutput output = run_hook(shell("ls /proc/$$/fd"));
  // Exactly 0, 1 and 2 means every other descriptor of this process, the /dev/null one included,
  // is absent in the child.
  EXPECT_EQ(output.stdout_bytes, "0\n1\n2\n");
}

// Ignores SIGINT and blocks SIGUSR1 on this thread while it lives.
class HostileSignalState {
 public:
  // Saves the previous SIGINT disposition and the previous mask so the destructor can put both
  // back. pthread_sigmask changes only the calling thread's mask.
  HostileSignalState() {
    previous_handler_ = ::signal(SIGINT, SIG_IGN);
    sigset_t usr1;
    ::sigemptyset(&usr1);
    ::sigaddset(&usr1, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &usr1, &previous_mask_);
  }
  ~HostileSignalState() {
    ::pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
    ::signal(SIGINT, previous_handler_);
  }

 private:
  sighandler_t previous_handler_;
  sigset_t previous_mask_;
};

// The child's signal masks as /proc reports them, by name.
std::uint64_t status_mask(const std::string& status, const std::string& name) {
  // The caller prepends a newline, so the field on the first line matches too; each field name is
  // followed by a colon and a tab.
  std::size_t at = status.find("\n" + name + ":\t");
  // A missing field yields all bits set, so the expected zero fails instead of passing.
  if (at == std::string::npos) return ~0ull;
  // Skips the newline, colon and tab (3 characters) around the name and parses up to 16 hex
  // digits, one 64-bit mask; "\nSigBlk:\t0000000000000000" gives 0.
  return std::stoull(status.substr(at + name.size() + 3, 16), nullptr, 16);
}

TEST(RunHook, ChildStartsWithDefaultSignalStateWhateverTheSuiteDoes) {
  HostileSignalState state;
  // /proc/self resolves to the reading process, so cat prints the status of the child itself.
  HookOutput output = run_hook({"/bin/cat", {"/proc/self/status"}, {}, {}});
  const std::string status = "\n" + output.stdout_bytes;
  EXPECT_EQ(status_mask(status, "SigBlk"), 0u);
  // glibc keeps signals 32 and 33 for itself and its posix_spawn leaves them
  // ignored; every other signal must be at its default.
  EXPECT_EQ(status_mask(status, "SigIgn") & ~(3ull << 31), 0u) << output.stdout_bytes;
}

TEST(RunHook, FailsTheCaseWhenTheChildCannotStart) {
  // The message names the hook as vorn plugin-session-start whatever the path, then the failing
  // call, the path and the system's error text.
  EXPECT_EQ(run_failure({"/nonexistent/hook", {}, {}, {}}),
            "failed to run vorn plugin-session-start: posix_spawn /nonexistent/hook: No such file "
            "or directory");
}

TEST(RunHook, FailsTheCaseWhenWaitingFails) {
  // With SIGCHLD ignored the kernel reaps the child itself and waitpid has
  // nothing to wait for; the readers are left to finish on their own.
  sighandler_t previous = ::signal(SIGCHLD, SIG_IGN);
  std::string message = run_failure(shell("printf some-output"));
  ::signal(SIGCHLD, previous);
  // The middle of the waitpid message varies between runs, so only its prefix and the error text
  // are checked.
  EXPECT_TRUE(message.starts_with("failed to run vorn plugin-session-start: waitpid ")) << message;
  EXPECT_TRUE(message.ends_with(": No child processes")) << message;
}

TEST(RunHook, EditsTheChildsEnvironmentOnly) {
  ScopedEnv inherited("AUTO_PICK_TEST_INHERITED", "yes");
  ScopedEnv removed("AUTO_PICK_TEST_REMOVED", "yes");
  // In the third field, std::nullopt unsets a name in the child and a string sets it; a name not
  // listed is inherited.
  HookOutput output =
      run_hook({"/bin/sh",
                {"-c",
                 "echo \"$AUTO_PICK_TEST_INHERITED ${AUTO_PICK_TEST_REMOVED-unset} "
                 "$AUTO_PICK_TEST_SET\""},
                {{"AUTO_PICK_TEST_REMOVED", std::nullopt}, {"AUTO_PICK_TEST_SET", "set"}},
                {}});
  EXPECT_EQ(output.stdout_bytes, "yes unset set\n");
  // The parent's environment is untouched: the name set for the child is absent here, and the
  // removed one keeps its value.
  EXPECT_EQ(get_env("AUTO_PICK_TEST_SET"), std::nullopt);
  EXPECT_EQ(get_env("AUTO_PICK_TEST_REMOVED"), "yes");
}

TEST(VornCmdRun, ClearsTheSteeringVariablesAndNamesTheHome) {
  ScratchDir dir;
  const char* steering[] = {"VORN_HANDOFF_CHILD", "ZEM_TRAMPOLINE_GUARD", "VORN_ECHO_COMMUNE",
                            "VORN_SKIP_RESUME", "CLAUDE_CODE_TEAM_NAME"};
  std::vector<std::unique_ptr<ScopedEnv>> set_in_suite;
  for (const char* name : steering) set_in_suite.push_back(std::make_unique<ScopedEnv>(name, "1"));
  // Points vorn_cmd at a script that prints its environment, so the child's variables come back on
  // stdout.
  ScopedEnv hook("BUILD_EXE_vorn", write_script(dir / "vorn", "env"));
  ScopedEnv no_launcher("BUILD_TARGET_LAUNCHER", std::nullopt);

  HookOutput output = run_hook(vorn_cmd(dir / "home"));
  // The leading newline lets every entry, the first included, be matched as a whole "\nNAME=".
  const std::string env = "\n" + output.stdout_bytes;
  for (const char* name : steering)
    EXPECT_EQ(env.find(std::string("\n") + name + "="), std::string::npos) << name;
  for (const char* name : {"ZEM_HOME", "HOME", "USERPROFILE"})
    EXPECT_NE(env.find("\n" + std::string(name) + "=" + (dir / "home") + "\n"), std::string::npos)
        << name;
}

TEST(ReadToEnd, YieldsNothingWhenReadingFails) {
  ScratchDir dir;
  // Opening a directory succeeds but reading from it fails, and read_to_end reports that as
  // nullopt, not as an empty string.
  FileDescriptor directory(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(directory.valid());
  EXPECT_EQ(read_to_end(directory), std::nullopt);  // EISDIR
}

TEST(DescribeExitStatus, NamesTheSignalAndACoreDump) {
  // Exited gives the code alone. Signaled gives the number, the signal's name in parentheses and,
  // when the third field is true, " (core dumped)".
  EXPECT_EQ(describe({ExitStatus::Kind::exited, 0, false}), "exit status: 0");
  EXPECT_EQ(describe({ExitStatus::Kind::exited, 255, false}), "exit status: 255");
  EXPECT_EQ(describe({ExitStatus::Kind::signaled, 11, true}), "signal: 11 (SIGSEGV) (core dumped)");
  EXPECT_EQ(describe({ExitStatus::Kind::signaled, 13, false}), "signal: 13 (SIGPIPE)");
}

}  // namespace
}  // namespace autopick
