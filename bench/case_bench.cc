// A whole run of the suite's four cases against the stand-in, next to the
// least a host could do for the same four hooks: spawn each through three
// pipes, feed it the payload, drain its output and wait for it.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "suite/support/hook_contract.h"

extern char** environ;

namespace autopick {
namespace {

// Starts argv with stdin, stdout and stderr on pipes, writes `input`,
// drains both outputs (small here, so one after the other) and reaps it.
bool spawn_and_drain(const std::vector<const char*>& argv, std::string_view input) {
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
    return false;
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  ::posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid;
  const int rc =
      ::posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv.data()), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (rc == 0) benchmark::DoNotOptimize(::write(in[1], input.data(), input.size()));
  ::close(in[1]);
  char buffer[64 * 1024];
  for (int fd : {out[0], err[0]}) {
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
    ::close(fd);
  }
  int status;
  return rc == 0 && ::waitpid(pid, &status, 0) == pid;
}

class HomeForBareSpawns {
 public:
  HomeForBareSpawns() {
    if (::mkdtemp(path_) != nullptr) ::setenv("ZEM_HOME", path_, 1);
  }
  ~HomeForBareSpawns() { ::rmdir(path_); }

 private:
  char path_[28] = "/tmp/auto-pick-bench-XXXXXX";
};

void BM_FourBareSpawns(benchmark::State& state) {
  HomeForBareSpawns home;
  const std::vector<const char*> argv{AUTO_PICK_VORN_EXE, "plugin-session-start", nullptr};
  for (auto _ : state)
    for (int i = 0; i < 4; ++i)
      if (!spawn_and_drain(argv, STARTUP_PAYLOAD)) return state.SkipWithError("spawn failed");
}

void BM_SuiteRunOfFourCases(benchmark::State& state) {
  ::setenv("BUILD_EXE_vorn", AUTO_PICK_VORN_EXE, 1);
  ::unsetenv("BUILD_TARGET_LAUNCHER");
  const std::vector<const char*> argv{AUTO_PICK_SUITE_EXE, nullptr};
  for (auto _ : state)
    if (!spawn_and_drain(argv, "")) return state.SkipWithError("spawn failed");
}

BENCHMARK(BM_FourBareSpawns)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SuiteRunOfFourCases)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace autopick
