// The memory a failing case costs the suite: the kethra case against a hook
// that prints a large stdout ending in the tag, so that the whole output
// is quoted in the failure. Reported as the suite's peak resident set over
// the bytes of stdout.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace autopick {
namespace {

// Runs the suite with its output thrown away; its peak resident set in
// bytes, or 0 when it could not be run.
std::size_t peak_of_suite_run(const std::vector<const char*>& argv) {
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int rc =
      ::posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv.data()), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  int status;
  rusage usage{};
  if (rc != 0 || ::wait4(pid, &status, 0, &usage) != pid) return 0;
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

void BM_FailingCaseQuotingItsOutput(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0)) << 20;
  const std::string launcher = AUTO_PICK_STREAM_EMITTER " " + std::to_string(size);
  ::setenv("BUILD_EXE_vorn", AUTO_PICK_VORN_EXE, 1);
  ::setenv("BUILD_TARGET_LAUNCHER", launcher.c_str(), 1);
  ::setenv("STREAM_EMITTER_TAIL", "<zem-live-auto-pick>", 1);
  const std::vector<const char*> argv{
      AUTO_PICK_SUITE_EXE, "--gtest_filter=auto_pick_integration.rejects_kethra_wrapper_agent_type",
      nullptr};
  double worst = 0;
  for (auto _ : state) {
    const std::size_t peak = peak_of_suite_run(argv);
    if (peak == 0) return state.SkipWithError("the suite could not be run");
    worst = std::max(worst, static_cast<double>(peak) / static_cast<double>(size));
  }
  state.counters["peak_mem_per_output_byte"] = worst;
}

BENCHMARK(BM_FailingCaseQuotingItsOutput)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace autopick
