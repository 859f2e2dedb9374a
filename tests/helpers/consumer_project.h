#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/helpers/scratch.h"

// Projects of another's that bring the suite in, for the tests of what the
// suite's CMake function adds to their builds.
namespace autopick::testing_support {

// A project in `dir` that brings in the suite as an imported target,
// `suite`, with this build's per-case runner, and adds its cases with
// `add_tests_call`, after `before` (its own targets), in a folder where
// testing is enabled unless said otherwise.
void write_consumer(const std::string& dir, const std::string& suite, std::string_view before,
                    std::string_view add_tests_call, bool testing_enabled = true);

// Configures the project in `dir` into `dir`/build with `generator`.
ProgramRun configure_consumer(const std::string& dir, std::vector<std::string> options = {},
                              const std::string& generator = "Ninja");

// Builds it, as `cmake --build` with `options` does.
ProgramRun build_consumer(const std::string& dir, std::vector<std::string> options = {});

// Runs ctest over it, with `options`.
ProgramRun ctest_consumer(const std::string& dir, std::vector<std::string> options = {},
                          std::vector<EnvEdit> edits = {});

}  // namespace autopick::testing_support
