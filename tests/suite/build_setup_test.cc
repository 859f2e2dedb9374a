// What the build itself promises: the main command builds only what the
// suite needs, and Google Benchmark is optional.

#include <gtest/gtest.h>

#include <regex>

#include "suite/platform/filesystem.h"
#include "suite/text/output_lines.h"
#include "tests/helpers/scratch.h"

namespace autopick {
namespace {

using namespace testing_support;

// The targets of the "integration" build preset, which the README's main
// command builds.
std::vector<std::string> integration_targets() {
  const std::string presets = read_file(AUTO_PICK_SOURCE_DIR "/CMakePresets.json");
  std::smatch preset;
  const std::regex with_targets(R"re("name": "integration",[^}]*"targets": \[([^\]]*)\])re");
  if (!std::regex_search(presets, preset, with_targets)) return {};
  std::vector<std::string> targets;
  const std::string list = preset[1];
  const std::regex quoted(R"re("([^"]+)")re");
  for (std::sregex_iterator it(list.begin(), list.end(), quoted), end; it != end; ++it)
    targets.push_back((*it)[1]);
  return targets;
}

TEST(BuildPresets, TheIntegrationBuildMakesTheSuiteAndTheStandInOnly) {
  const std::vector<std::string> targets = integration_targets();
  ASSERT_FALSE(targets.empty()) << "no integration build preset with targets";
  std::vector<std::string> args{"-C", AUTO_PICK_BINARY_DIR, "-t", "commands"};
  args.insert(args.end(), targets.begin(), targets.end());
  // Every command that building them from nothing would run.
  ProgramRun run = run_program(AUTO_PICK_NINJA, args);
  ASSERT_TRUE(run.status.success()) << run.err;
  EXPECT_NE(run.out.find("suite/auto_pick_integration.cpp"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("vorn/main.cc"), std::string::npos) << run.out;
  for (std::string_view line : split_lines(run.out)) {
    EXPECT_EQ(line.find("tests/CMakeFiles/"), line.npos) << line;
    EXPECT_EQ(line.find("bench/CMakeFiles/"), line.npos) << line;
  }
}

TEST(Configure, GoesOnWithoutGoogleBenchmark) {
  ScratchDir dir;
  ProgramRun run =
      run_program(AUTO_PICK_CMAKE, {"-S", AUTO_PICK_SOURCE_DIR, "-B", dir / "build", "-G", "Ninja",
                                    "-DCMAKE_MAKE_PROGRAM=" AUTO_PICK_NINJA,
                                    "-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"});
  EXPECT_TRUE(run.status.success()) << run.out << run.err;
  EXPECT_NE(run.out.find("-- Google Benchmark not found: the benchmarks are not built\n"),
            std::string::npos)
      << run.out;
  EXPECT_FALSE(entry_exists(dir / "build/bench"));
}

}  // namespace
}  // namespace autopick
