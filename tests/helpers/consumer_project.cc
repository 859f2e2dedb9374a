/*
 * Writes a throwaway CMake project that imports the suite and this build's per-case runner as
 * imported executables and includes this build's add-tests script. Each of configure, build and
 * ctest runs this build's CMake tools against dir/build, so the project must be configured before
 * it is built or tested.
 */
#include "tests/helpers/consumer_project.h"

#include "suite/platform/filesystem.h"
#include "suite/platform/paths.h"

namespace autopick::testing_support {

void write_consumer(const std::string& dir, const std::string& suite, std::string_view before,
                    std::string_view add_tests_call, bool testing_enabled) {
  // The paths sit inside bracket arguments [==[ ]==], so spaces, quotes or semicolons in them need
  // no escaping.
  write_file(join_path(dir, "CMakeLists.txt"),
             "cmake_minimum_required(VERSION 3.25)\n"
             "project(consumer CXX)\n" +
                 std::string(testing_enabled ? "enable_testing()\n" : "") + std::string(before) +
                 "add_executable(auto_pick_integration::auto_pick_integration IMPORTED)\n"
                 "set_target_properties(auto_pick_integration::auto_pick_integration PROPERTIES\n"
                 "  IMPORTED_LOCATION [==[" +
                 suite +
                 "]==])\n"
                 "add_executable(auto_pick_integration::auto_pick_integration_case IMPORTED)\n"
                 "set_target_properties(auto_pick_integration::auto_pick_integration_case\n"
                 "  PROPERTIES IMPORTED_LOCATION [==[" AUTO_PICK_RUNNER_EXE
                 "]==])\n"
                 "include(" AUTO_PICK_BINARY_DIR "/auto_pick_integration_add_tests.cmake)\n" +
                 std::string(add_tests_call) + "\n");
}

ProgramRun configure_consumer(const std::string& dir, std::vector<std::string> options,
                              const std::string& generator) {
  std::vector<std::string> args{"-S", dir, "-B", join_path(dir, "build"), "-G", generator};
  // Only generators whose name starts with Ninja are pointed at this build's ninja; "Ninja
  // Multi-Config" matches too.
  if (generator.starts_with("Ninja")) args.push_back("-DCMAKE_MAKE_PROGRAM=" AUTO_PICK_NINJA);
  args.insert(args.end(), options.begin(), options.end());
  return run_program(AUTO_PICK_CMAKE, std::move(args));
}

ProgramRun build_consumer(const std::string& dir, std::vector<std::string> options) {
  // The build folder goes first, since cmake --build takes it before its other options.
  options.insert(options.begin(), {"--build", join_path(dir, "build")});
  return run_program(AUTO_PICK_CMAKE, std::move(options));
}

ProgramRun ctest_consumer(const std::string& dir, std::vector<std::string> options,
                          std::vector<EnvEdit> edits) {
  options.insert(options.begin(), {"--test-dir", join_path(dir, "build")});
  return run_program(AUTO_PICK_CTEST, std::move(options), std::move(edits));
}

}  // namespace autopick::testing_support
