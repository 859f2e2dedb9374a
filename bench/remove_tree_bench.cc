// Removal of a home that a hook filled with empty folders. The rate, in
// folders a second, must hold from 1,000 folders to 20,000: removal that
// listed the home again after each folder fell with the count.

#include <benchmark/benchmark.h>

#include <string>

#include "suite/platform/filesystem.h"
#include "suite/platform/paths.h"

namespace autopick {
namespace {

void BM_RemoveFolders(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    const MadeDirectory home = make_unique_directory(temp_root(), "auto-pick-bench-");
    for (int i = 0; i < count; ++i) create_directories(join_path(home.path, std::to_string(i)));
    state.ResumeTiming();
    if (!remove_tree(home.path, home.identity)) {
      state.SkipWithError("removal left something behind");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_RemoveFolders)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace autopick
