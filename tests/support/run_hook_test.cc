#include "suite/support/run_hook.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#if defined(__linux__)
#include <sched.h>
#include <sys/mount.h>
#endif
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>

#include "suite/platform/eintr.h"
#include "suite/platform/file_descriptor.h"
#include "suite/platform/filesystem.h"
#include "suite/platform/subprocess.h"
#include "suite/support/case_failure.h"
#include "tests/helpers/descriptor_limit.h"
#include "tests/helpers/scoped_cwd.h"
#include "tests/helpers/scoped_env.h"
#include "tests/helpers/scratch.h"

namespace autopick {
namespace {

using testing_support::DescriptorLimit;
using testing_support::kEmulated;
using testing_support::kEmulatedSpawn;
using testing_support::read_file;
using testing_support::ScopedCwd;
using testing_support::ScopedEnv;
using testing_support::ScratchDir;
using testing_support::write_script;

HookCommand shell(std::string script, std::string payload = {}) {
  return {"/bin/sh", {"-c", std::move(script)}, {}, std::move(payload)};
}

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
  const std::string payload = std::string("{\"a\":1}\0\xFF tail", 14);
  HookOutput output = run_hook({"/bin/cat", {}, {}, payload});
  EXPECT_TRUE(output.status.success());
  EXPECT_EQ(output.stdout_bytes, payload);
  EXPECT_EQ(output.stderr_bytes, "");
}

TEST(RunHook, CapturesBothStreamsAndTheExitCode) {
  HookOutput output = run_hook(shell("printf 'out\\377'; printf 'err' >&2; exit 7"));
  EXPECT_EQ(output.stdout_bytes, "out\xFF");
  EXPECT_EQ(output.stderr_bytes, "err");
  EXPECT_EQ(output.status.kind, ExitStatus::Kind::exited);
  EXPECT_EQ(output.status.code, 7);
  EXPECT_EQ(describe(output.status), "exit status: 7");
}

TEST(RunHook, ReportsAChildKilledByASignal) {
  HookOutput output = run_hook(shell("printf partial; kill -KILL $$"));
  EXPECT_EQ(output.stdout_bytes, "partial");
  EXPECT_EQ(output.status.kind, ExitStatus::Kind::signaled);
  EXPECT_EQ(describe(output.status), "signal: 9 (SIGKILL)");
  EXPECT_FALSE(output.status.success());
}

TEST(RunHook, SurvivesAChildThatNeverReadsALargePayload) {
  // The payload is larger than the child's input pipe (64 KiB).
  HookOutput output = run_hook(shell("printf done", std::string(1 << 20, 'p')));
  EXPECT_TRUE(output.status.success());
  EXPECT_EQ(output.stdout_bytes, "done");
}

TEST(RunHook, DrainsLargeOutputOnBothStreamsWithoutDeadlock) {
  // stderr is filled first, well beyond a pipe's default 64 KiB: a runner
  // that drained stdout before stderr would wedge here.
  constexpr std::size_t kSize = 1u << 20;
  HookOutput output = run_hook(shell("head -c 1048576 /dev/zero >&2; head -c 1048576 /dev/zero"));
  EXPECT_TRUE(output.status.success());
  EXPECT_EQ(output.stdout_bytes.size(), kSize);
  EXPECT_EQ(output.stderr_bytes.size(), kSize);
}

TEST(RunHook, ChildHoldsOnlyItsThreeStandardDescriptors) {
  // A descriptor the suite left inheritable must not reach the hook.
  FileDescriptor inheritable(::open("/dev/null", O_RDONLY));
  ASSERT_TRUE(inheritable.valid());
  // ls lists the shell's table, not its own.
  HookOutput output = run_hook(shell("ls /proc/$$/fd"));
  EXPECT_EQ(output.stdout_bytes, "0\n1\n2\n");
}

class RunHookUnderALoweredLimit : public ::testing::TestWithParam<int> {};

// A descriptor opened at or above 256, then the limit lowered to 256, as a
// caller's "exec 900</dev/null; ulimit -n 256" leaves things. A close
// action for a descriptor at the limit itself is refused, like one above.
TEST_P(RunHookUnderALoweredLimit, KeepsADescriptorAtOrAboveItFromTheHook) {
  FileDescriptor null(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(null.valid());
  FileDescriptor high(::fcntl(null.get(), F_DUPFD, GetParam()));
  ASSERT_TRUE(high.valid());
  if (high.get() != GetParam()) GTEST_SKIP() << "descriptor " << GetParam() << " is taken here";
  DescriptorLimit lowered(256);
  HookOutput output = run_hook(shell("ls /proc/$$/fd"));
  EXPECT_EQ(output.stdout_bytes, "0\n1\n2\n");
}

INSTANTIATE_TEST_SUITE_P(Descriptors, RunHookUnderALoweredLimit, ::testing::Values(900, 256),
                         [](const auto& row) { return "at_" + std::to_string(row.param); });

#if defined(__linux__)
// Where the system lists no descriptors (a BSD without fdescfs, a
// container without /proc), nothing tells how far up the suite's reach;
// a descriptor opened before the limit was lowered must still be kept
// from the hook, however far above the limit it stands. The child hides
// both listings in a mount namespace of its own and reports by its exit
// code: 0 when the hook saw no descriptor above 2, 1 when it saw some, 77
// when the namespace cannot be had.
int run_hook_without_descriptor_listing(const std::string& report_dir) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    struct stat st;
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
      ::_exit(77);
    if (::lstat("/dev/fd", &st) == 0 && S_ISDIR(st.st_mode) &&
        ::mount("none", "/dev/fd", "tmpfs", 0, nullptr) != 0)
      ::_exit(77);
    if (FileDescriptor listing(::open("/proc/self/fd", O_RDONLY | O_DIRECTORY)); listing.valid())
      ::_exit(2);
    if (FileDescriptor listing(::open("/dev/fd/0", O_RDONLY)); listing.valid()) ::_exit(2);
    // Far above the lowered limit, where a scan that stopped early (at
    // 1,024, say) would not reach.
    rlimit raised;
    if (::getrlimit(RLIMIT_NOFILE, &raised) != 0 || raised.rlim_max <= 5000) ::_exit(77);
    raised.rlim_cur = raised.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) != 0) ::_exit(77);
    FileDescriptor null(::open("/dev/null", O_RDONLY));
    FileDescriptor high(::fcntl(null.get(), F_DUPFD, 5000));
    null.reset();
    if (!high.valid()) ::_exit(77);
    DescriptorLimit lowered(256);
    try {
      run_hook({AUTO_PICK_REPORTING_HOOK_EXE, {}, {{"REPORT_DIR", report_dir}}, {}});
      ::_exit(read_file(report_dir + "/descriptors").empty() ? 0 : 1);
    } catch (const std::exception&) {
      ::_exit(3);
    }
  }
  int status = 0;
  if (retry_on_eintr([&] { return ::waitpid(child, &status, 0); }) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RunHook, ADescriptorAboveALoweredLimitDoesNotReachTheHookWhereNothingListsThem) {
  ScratchDir report;
  const int outcome = run_hook_without_descriptor_listing(report.path());
  if (outcome == 77)
    GTEST_SKIP() << "no private mount namespace here (needs root), or no room for descriptor 5000";
  EXPECT_EQ(outcome, 0) << "1: the hook saw a descriptor of the suite; 2: a listing stayed; 3: "
                           "the run failed";
}
#endif

// Ignores SIGINT and blocks SIGUSR1 on this thread while it lives.
class HostileSignalState {
 public:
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
  std::size_t at = status.find("\n" + name + ":\t");
  if (at == std::string::npos) return ~0ull;
  return std::stoull(status.substr(at + name.size() + 3, 16), nullptr, 16);
}

TEST(RunHook, ChildStartsWithDefaultSignalStateWhateverTheSuiteDoes) {
  if (kEmulated) GTEST_SKIP() << "qemu-user keeps signals of its own ignored in what it starts";
  HostileSignalState state;
  HookOutput output = run_hook({"/bin/cat", {"/proc/self/status"}, {}, {}});
  const std::string status = "\n" + output.stdout_bytes;
  EXPECT_EQ(status_mask(status, "SigBlk"), 0u);
  // glibc keeps signals 32 and 33 for itself and its posix_spawn leaves them
  // ignored; every other signal must be at its default.
  EXPECT_EQ(status_mask(status, "SigIgn") & ~(3ull << 31), 0u) << output.stdout_bytes;
}

struct StartFailure {
  const char* label;
  std::string script;  // the whole of a file written first, at @; empty: none
  mode_t mode;         // of that file
  HookCommand command;
  std::string message;  // @ stands for the script's path
};

void PrintTo(const StartFailure& row, std::ostream* os) { *os << row.label; }

class RunHookStartFailures : public ::testing::TestWithParam<StartFailure> {};

TEST_P(RunHookStartFailures, SayWhatCouldNotBeStarted) {
  if (kEmulated) GTEST_SKIP() << kEmulatedSpawn;
  ScratchDir dir;
  const std::string script = dir / "vorn";
  StartFailure row = GetParam();
  if (!row.script.empty()) {
    for (std::size_t at; (at = row.script.find('@')) != std::string::npos;)
      row.script.replace(at, 1, script);
    write_file(script, row.script);
    ASSERT_EQ(::chmod(script.c_str(), row.mode), 0);
  }
  if (row.command.program == "@") row.command.program = script;
  for (std::size_t at; (at = row.message.find('@')) != std::string::npos;)
    row.message.replace(at, 1, script);
  EXPECT_EQ(run_failure(row.command), row.message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunHookStartFailures,
    ::testing::Values(
        StartFailure{"missing_file",
                     "",
                     0,
                     {"/nonexistent/hook", {}, {}, {}},
                     "failed to run vorn plugin-session-start: posix_spawn /nonexistent/hook: No "
                     "such file or directory"},
        StartFailure{"missing_interpreter",
                     "#!/nonexistent/interpreter -x\n",
                     0755,
                     {"@", {}, {}, {}},
                     "failed to run vorn plugin-session-start: posix_spawn @: No such file or "
                     "directory (the file exists: the interpreter its first line names, "
                     "'/nonexistent/interpreter', may be missing)"},
        StartFailure{"its_own_interpreter",
                     "#!@\n",
                     0755,
                     {"@", {}, {}, {}},
                     "failed to run vorn plugin-session-start: posix_spawn @: Too many levels of "
                     "symbolic links (the file exists: the interpreter its first line names, '@', "
                     "may be this script itself, or start a chain of scripts too long to follow)"},
        StartFailure{
            "missing_loader",
            "",
            0,
            {AUTO_PICK_MISSING_LOADER_EXE, {}, {}, {}},
            "failed to run vorn plugin-session-start: posix_spawn " AUTO_PICK_MISSING_LOADER_EXE
            ": No such file or directory (the file exists: it is a program whose loader, "
            "'/nonexistent/loader.so', may be missing)"},
        StartFailure{"not_executable",
                     "#!/bin/sh\n",
                     0644,
                     {"@", {}, {}, {}},
                     "failed to run vorn plugin-session-start: posix_spawn @: Permission denied"},
        // A launcher setting holding a tab or an escape gives a word of
        // them, which the message must show rather than print.
        StartFailure{"a_name_with_control_characters",
                     "",
                     0,
                     {"/nonexistent/env\t-u\x1B[2J", {}, {}, {}},
                     "failed to run vorn plugin-session-start: posix_spawn "
                     "/nonexistent/env\\x09-u\\x1B[2J: No such file or directory"}),
    [](const auto& row) { return std::string(row.param.label); });

// A launcher is looked for in PATH as the system looks for it: when the
// file found there cannot start, the message names it; a file of its name
// in the working directory is not what was started.
TEST(RunHookLauncherSearch, NamesTheFileFoundInPathWhoseInterpreterIsMissing) {
  if (kEmulated) GTEST_SKIP() << kEmulatedSpawn;
  ScratchDir dir;
  write_script(dir / "launcher", "");
  write_file(dir / "launcher", "#!/nonexistent/interpreter\n");
  ScopedEnv path("PATH", dir.path() + ":/bin");
  EXPECT_EQ(run_failure({"launcher", {AUTO_PICK_SLOW_HOOK_EXE}, {}, {}, true}),
            "failed to run vorn plugin-session-start: posix_spawn launcher: No such file or "
            "directory ('" +
                (dir / "launcher") +
                "' exists: the interpreter its first line "
                "names, '/nonexistent/interpreter', may be missing)");
}

// An empty entry of PATH is the working directory, as the system takes it.
TEST(RunHookLauncherSearch, TakesAnEmptyEntryOfPathForTheWorkingDirectory) {
  if (kEmulated) GTEST_SKIP() << kEmulatedSpawn;
  ScratchDir dir;
  write_file(dir / "launcher", "#!/nonexistent/interpreter\n");
  ASSERT_EQ(::chmod((dir / "launcher").c_str(), 0755), 0);
  ScopedCwd cwd(dir.path());
  ScopedEnv path("PATH", ":/bin");
  EXPECT_EQ(run_failure({"launcher", {AUTO_PICK_SLOW_HOOK_EXE}, {}, {}, true}),
            "failed to run vorn plugin-session-start: posix_spawn launcher: No such file or "
            "directory ('./launcher' exists: the interpreter its first line names, "
            "'/nonexistent/interpreter', may be missing)");
}

// A launcher named with a folder is that file, not one found in PATH.
TEST(RunHookLauncherSearch, TakesALauncherNamedWithAFolderAsItIs) {
  if (kEmulated) GTEST_SKIP() << kEmulatedSpawn;
  ScratchDir dir;
  ScratchDir decoys;
  for (const ScratchDir* folder : {&dir, &decoys})
    write_file(*folder / "launcher",
               "#!/nonexistent/" + std::string(folder == &dir ? "its" : "decoy") + "\n");
  ASSERT_EQ(::chmod((dir / "launcher").c_str(), 0755), 0);
  ASSERT_EQ(::chmod((decoys / "launcher").c_str(), 0755), 0);
  ScopedEnv path("PATH", decoys.path());
  EXPECT_EQ(run_failure({dir / "launcher", {AUTO_PICK_SLOW_HOOK_EXE}, {}, {}, true}),
            "failed to run vorn plugin-session-start: posix_spawn " + (dir / "launcher") +
                ": No such file or directory (the file exists: the interpreter its first line "
                "names, '/nonexistent/its', may be missing)");
}

TEST(RunHookLauncherSearch, SaysNothingOfAFileOfItsNameInTheWorkingDirectory) {
  if (kEmulated) GTEST_SKIP() << kEmulatedSpawn;
  ScratchDir dir;
  write_script(dir / "launcher", "");
  ScopedCwd cwd(dir.path());
  ScopedEnv path("PATH", "/nonexistent");
  EXPECT_EQ(run_failure({"launcher", {AUTO_PICK_SLOW_HOOK_EXE}, {}, {}, true}),
            "failed to run vorn plugin-session-start: posix_spawn launcher: No such file or "
            "directory");
}

// Sets SIGCHLD's disposition while it lives.
class ScopedChildSignal {
 public:
  ScopedChildSignal(sighandler_t handler, int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGCHLD, &action, &saved_);
  }
  ~ScopedChildSignal() { ::sigaction(SIGCHLD, &saved_, nullptr); }

 private:
  struct sigaction saved_;
};

void ignore_signal(int) {}

TEST(RunHook, WaitsForItsChildWhateverSigchldDispositionItInherited) {
  struct Row {
    const char* label;
    sighandler_t handler;
    int flags;
  };
  for (const Row& row : {Row{"ignored", SIG_IGN, 0}, Row{"no_child_wait", SIG_DFL, SA_NOCLDWAIT},
                         Row{"handler_without_child_wait", ignore_signal, SA_NOCLDWAIT}}) {
    ScopedChildSignal disposition(row.handler, row.flags);
    HookOutput output = run_hook(shell("printf out; exit 4"));
    EXPECT_EQ(output.stdout_bytes, "out") << row.label;
    EXPECT_EQ(describe(output.status), "exit status: 4") << row.label;
    // The hook itself still starts with SIGCHLD at its default.
    output = run_hook({"/bin/cat", {"/proc/self/status"}, {}, {}});
    EXPECT_EQ(status_mask("\n" + output.stdout_bytes, "SigIgn") & (1ull << (SIGCHLD - 1)), 0u)
        << row.label;
  }
}

TEST(RunHook, FailsTheCaseWhenWaitingFails) {
  // SIGCHLD becomes ignored while the child runs, so the kernel reaps it
  // itself and waitpid has nothing to wait for; the readers are left to
  // finish on their own. The child waits on a FIFO until that is done.
  ScratchDir dir;
  ASSERT_EQ(::mkfifo((dir / "go").c_str(), 0600), 0);
  std::string message;
  std::jthread run([&] {
    message = run_failure(
        {"/bin/sh", {"-c", "read line < \"$0\"; printf some-output", dir / "go"}, {}, {}});
  });
  {
    // Opening for writing returns once the child has opened the other end.
    FileDescriptor go(::open((dir / "go").c_str(), O_WRONLY));
    ASSERT_TRUE(go.valid());
    ScopedChildSignal ignored(SIG_IGN, 0);
    ASSERT_EQ(::write(go.get(), "\n", 1), 1);
    go.reset();
    run.join();
  }
  EXPECT_TRUE(message.starts_with("failed to run vorn plugin-session-start: waitpid ")) << message;
  EXPECT_TRUE(message.ends_with(": No child processes")) << message;
}

TEST(RunHook, StartsTheNamedFileNeverOneFoundInPath) {
  if (kEmulated) GTEST_SKIP() << kEmulatedSpawn;
  ScratchDir dir;
  create_directories(dir / "bin");
  write_script(dir / "bin/decoy-hook", "echo decoy");
  ScopedEnv path("PATH", (dir / "bin") + ":" + get_env("PATH").value_or(""));
  EXPECT_EQ(run_failure({"decoy-hook", {}, {}, {}}),
            "failed to run vorn plugin-session-start: posix_spawn decoy-hook: No such file or "
            "directory");
  // A launcher is the one program that may be looked for.
  HookCommand launcher{"decoy-hook", {}, {}, {}, true};
  EXPECT_EQ(run_hook(std::move(launcher)).stdout_bytes, "decoy\n");
}

TEST(RunHook, ReadsStderrWhileThePayloadIsStillBeingWritten) {
  // The child fills stderr before it reads a word: both the stream and the
  // payload are larger than an enlarged pipe (1 MiB), so a runner that
  // drained stderr only after writing the payload would deadlock.
  constexpr std::size_t kSize = 4u << 20;
  HookOutput output =
      run_hook(shell("head -c 4194304 /dev/zero >&2; wc -c", std::string(kSize, 'p')));
  EXPECT_EQ(output.stderr_bytes.size(), kSize);
  EXPECT_EQ(output.stdout_bytes, std::to_string(kSize) + "\n");
}

// While it lives, interrupts every other thread of this process about
// every millisecond with a signal whose handler does not ask for restarts,
// so that their blocking reads and writes return early.
class Interrupter {
 public:
  Interrupter() {
    struct sigaction action {};
    action.sa_handler = ignore_signal;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGUSR1, &action, &saved_);
    thread_ = std::jthread([this](std::stop_token stop) {
      const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
      while (!stop.stop_requested()) {
        for (const std::string& task : testing_support::list_dir("/proc/self/task")) {
          const pid_t tid = static_cast<pid_t>(std::stol(task));
          if (tid != self && ::syscall(SYS_tgkill, ::getpid(), tid, SIGUSR1) == 0) ++sent_;
        }
        ::usleep(1000);
      }
    });
  }
  ~Interrupter() {
    thread_.request_stop();
    thread_.join();
    ::sigaction(SIGUSR1, &saved_, nullptr);
  }
  long sent() const { return sent_; }

 private:
  struct sigaction saved_;
  std::atomic<long> sent_ = 0;
  std::jthread thread_;
};

TEST(RunHook, CapturesEverythingThroughInterruptedReadsAndWrites) {
  // The child writes slowly, so that the readers wait in read(), then reads
  // a payload larger than the pipe (64 KiB) only after a pause, so that the
  // writer waits in write() with part of it written.
  const std::string payload(1u << 20, 'p');
  HookOutput output;
  long interruptions;
  {
    Interrupter interrupter;
    output =
        run_hook(shell("i=0; while [ $i -lt 20 ]; do echo out $i; echo err $i >&2; "
                       "sleep 0.01; i=$((i+1)); done; sleep 0.2; wc -c",
                       payload));
    interruptions = interrupter.sent();
  }
  ASSERT_GT(interruptions, 100);
  std::string out;
  std::string err;
  for (int i = 0; i < 20; ++i) {
    out += "out " + std::to_string(i) + "\n";
    err += "err " + std::to_string(i) + "\n";
  }
  EXPECT_EQ(output.stdout_bytes, out + std::to_string(payload.size()) + "\n");
  EXPECT_EQ(output.stderr_bytes, err);
  EXPECT_TRUE(output.status.success());
}

TEST(RunHook, ReportsACoreDumpWhereOneWasWritten) {
  ScratchDir dir;
  HookOutput output = run_hook(
      {"/bin/sh", {"-c", "cd \"$0\" && ulimit -c unlimited; kill -ABRT $$", dir.path()}, {}, {}});
  // Whether a core is written is the system's choice (core_pattern, limits);
  // the check needs one, seen in the child's directory.
  const std::vector<std::string> entries = testing_support::list_dir(dir.path());
  if (std::none_of(entries.begin(), entries.end(),
                   [](const std::string& name) { return name.starts_with("core"); }))
    GTEST_SKIP() << "the system wrote no core file for the aborted child";
  EXPECT_EQ(describe(output.status), "signal: 6 (SIGABRT) (core dumped)");
}

TEST(RunHook, EditsTheChildsEnvironmentOnly) {
  ScopedEnv inherited("AUTO_PICK_TEST_INHERITED", "yes");
  ScopedEnv removed("AUTO_PICK_TEST_REMOVED", "yes");
  HookOutput output =
      run_hook({"/bin/sh",
                {"-c",
                 "echo \"$AUTO_PICK_TEST_INHERITED ${AUTO_PICK_TEST_REMOVED-unset} "
                 "$AUTO_PICK_TEST_SET\""},
                {{"AUTO_PICK_TEST_REMOVED", std::nullopt}, {"AUTO_PICK_TEST_SET", "set"}},
                {}});
  EXPECT_EQ(output.stdout_bytes, "yes unset set\n");
  EXPECT_EQ(get_env("AUTO_PICK_TEST_SET"), std::nullopt);
  EXPECT_EQ(get_env("AUTO_PICK_TEST_REMOVED"), "yes");
}

TEST(VornCmdRun, ClearsTheSteeringVariablesAndNamesTheHome) {
  ScratchDir dir;
  const char* steering[] = {"VORN_HANDOFF_CHILD", "ZEM_TRAMPOLINE_GUARD", "VORN_ECHO_COMMUNE",
                            "VORN_SKIP_RESUME", "CLAUDE_CODE_TEAM_NAME"};
  std::vector<std::unique_ptr<ScopedEnv>> set_in_suite;
  for (const char* name : steering) set_in_suite.push_back(std::make_unique<ScopedEnv>(name, "1"));
  ScopedEnv hook("BUILD_EXE_vorn", write_script(dir / "vorn", "env"));
  ScopedEnv no_launcher("BUILD_TARGET_LAUNCHER", std::nullopt);

  HookOutput output = run_hook(vorn_cmd(dir / "home"));
  const std::string env = "\n" + output.stdout_bytes;
  for (const char* name : steering)
    EXPECT_EQ(env.find(std::string("\n") + name + "="), std::string::npos) << name;
  for (const char* name : {"ZEM_HOME", "HOME", "USERPROFILE"})
    EXPECT_NE(env.find(std::string("\n") + name + "=" + (dir / "home") + "\n"), std::string::npos)
        << name;
}

TEST(ReadToEnd, YieldsNothingWhenReadingFails) {
  ScratchDir dir;
  FileDescriptor directory(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(directory.valid());
  EXPECT_EQ(read_to_end(directory), std::nullopt);  // EISDIR
}

TEST(DescribeExitStatus, NamesTheSignalAndACoreDump) {
  EXPECT_EQ(describe({ExitStatus::Kind::exited, 0, false}), "exit status: 0");
  EXPECT_EQ(describe({ExitStatus::Kind::exited, 255, false}), "exit status: 255");
  EXPECT_EQ(describe({ExitStatus::Kind::signaled, 11, true}), "signal: 11 (SIGSEGV) (core dumped)");
  EXPECT_EQ(describe({ExitStatus::Kind::signaled, 13, false}), "signal: 13 (SIGPIPE)");
}

}  // namespace
}  // namespace autopick
