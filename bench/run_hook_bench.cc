// Capture of large hook output on both streams: throughput, and the peak
// memory it costs the suite relative to the bytes captured.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "suite/support/hook_text.h"
#include "suite/support/run_hook.h"

namespace autopick {
namespace {

// Peak and current resident set of this process, in bytes.
std::size_t status_field(const std::string& name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(name + ":")) return std::stoull(line.substr(name.size() + 1)) * 1024;
  return 0;
}

// Starts a new peak: writing 5 to clear_refs resets VmHWM to VmRSS.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_CaptureBothStreams(benchmark::State& state) {
  const auto per_stream = static_cast<std::size_t>(state.range(0)) << 20;
  double worst_ratio = 0;
  for (auto _ : state) {
    reset_peak();
    const std::size_t baseline = status_field("VmRSS");
    HookOutput output = run_hook({AUTO_PICK_STREAM_EMITTER, {std::to_string(per_stream)}, {}, {}});
    HookText text = decode(std::move(output));
    const std::size_t peak = status_field("VmHWM");
    if (text.out.size() != per_stream || text.err.size() != per_stream) {
      state.SkipWithError("short capture");
      break;
    }
    worst_ratio = std::max(worst_ratio, static_cast<double>(peak - baseline) /
                                            (2.0 * static_cast<double>(per_stream)));
  }
  state.SetBytesProcessed(state.iterations() * 2 * static_cast<std::int64_t>(per_stream));
  state.counters["peak_mem_per_captured_byte"] = worst_ratio;
}

// 64 MiB a stream: far beyond what a hook prints, so that capture itself,
// not starting the hook, is what is measured.
BENCHMARK(BM_CaptureBothStreams)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace autopick
