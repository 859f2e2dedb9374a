// Removal of a home that a hook filled with empty folders, side by side or
// nested. The rate, in folders a second, must hold from the small home to
// the large one: removal that listed the home again after each folder fell
// with the count, and removal that rebuilt the path at each level fell
// with the depth.

#include <benchmark/benchmark.h>
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <string>

#include "suite/platform/filesystem.h"
#include "suite/platform/paths.h"

namespace autopick {
namespace {

// `make` fills the fresh home before each timed removal.
template <typename Make>
void remove_homes(benchmark::State& state, Make make) {
  const auto count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    const MadeDirectory home = make_unique_directory(temp_root(), "auto-pick-bench-");
    make(home.path, count);
    state.ResumeTiming();
    if (!remove_tree(home.path, home.identity).empty()) {
      state.SkipWithError("removal left something behind");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_RemoveFolders(benchmark::State& state) {
  remove_homes(state, [](const std::string& home, int count) {
    for (int i = 0; i < count; ++i) create_directories(join_path(home, std::to_string(i)));
  });
}

#if !defined(_WIN32)
// Each level one folder "d" inside the last. The paths run far past
// PATH_MAX, so the chain is made by steps relative to the level above.
void BM_RemoveNested(benchmark::State& state) {
  remove_homes(state, [](const std::string& home, int count) {
    int dir = ::open(home.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < count && dir >= 0; ++i) {
      const int below = ::mkdirat(dir, "d", 0700) == 0 ? ::openat(dir, "d", O_RDONLY) : -1;
      ::close(dir);
      dir = below;
    }
    if (dir >= 0) ::close(dir);
  });
}
BENCHMARK(BM_RemoveNested)->Arg(1000)->Arg(30000)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_RemoveFolders)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace autopick
