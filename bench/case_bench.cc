// One whole case (lock, home, guard, command, run, decode, checks, release)
// next to the least a host can do: spawn the same hook, feed it the same
// payload, read its output and wait for it.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "auto_pick_integration.h"
#include "hook_contract.h"

extern char** environ;

namespace autopick {
namespace {

void BM_WholeCleanStartupCase(benchmark::State& state) {
  ::setenv("BUILD_EXE_vorn", AUTO_PICK_VORN_EXE, 1);
  ::unsetenv("BUILD_TARGET_LAUNCHER");
  const CaseDescriptor& startup = suite_cases()[1];
  for (auto _ : state) startup.entry();
}

void BM_BareSpawnAndWait(benchmark::State& state) {
  const std::string payload(STARTUP_PAYLOAD);
  char* argv[] = {const_cast<char*>(AUTO_PICK_VORN_EXE), const_cast<char*>("plugin-session-start"),
                  nullptr};
  char home[] = "/tmp/auto-pick-bench-XXXXXX";
  if (::mkdtemp(home) == nullptr) return state.SkipWithError("mkdtemp");
  ::setenv("ZEM_HOME", home, 1);
  char buffer[64 * 1024];
  for (auto _ : state) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
      return state.SkipWithError("pipe2");
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0)
      return state.SkipWithError("posix_spawn");
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    benchmark::DoNotOptimize(::write(in[1], payload.data(), payload.size()));
    ::close(in[1]);
    while (::read(out[0], buffer, sizeof buffer) > 0) {
    }
    ::close(out[0]);
    int status;
    ::waitpid(pid, &status, 0);
  }
  ::rmdir(home);
}

BENCHMARK(BM_BareSpawnAndWait)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WholeCleanStartupCase)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace autopick
