// What the build itself promises: the main command builds only what the
// suite needs, and Google Benchmark is optional.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "suite/platform/filesystem.h"
#include "suite/text/output_lines.h"
#include "tests/helpers/canned_hook.h"
#include "tests/helpers/consumer_project.h"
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

// GoogleTest settings in the environment of whoever configures and builds:
// each would make a listing of the tests leave some or all of them out.
const std::vector<EnvEdit> kSelectingSettings{{"GTEST_FILTER", "-*clean*:*Two*"},
                                              {"TESTBRIDGE_TEST_ONLY", "*kethra*:*One*"},
                                              {"GTEST_TOTAL_SHARDS", "3"},
                                              {"GTEST_SHARD_INDEX", "2"},
                                              {"GTEST_ALSO_RUN_DISABLED_TESTS", "0"}};

TEST(Configure, RegistersTheFourCasesWhateverGoogleTestSettingsTheBuilderHas) {
  ScratchDir dir;
  ProgramRun configure =
      run_program(AUTO_PICK_CMAKE,
                  {"-S", AUTO_PICK_SOURCE_DIR, "-B", dir / "build", "-G", "Ninja",
                   "-DCMAKE_MAKE_PROGRAM=" AUTO_PICK_NINJA, "-DAUTO_PICK_BUILD_BENCHMARKS=OFF"},
                  kSelectingSettings);
  ASSERT_TRUE(configure.status.success()) << configure.out << configure.err;
  ProgramRun listed =
      run_program(AUTO_PICK_CTEST, {"--test-dir", dir / "build", "-N", "-L", "integration"},
                  kSelectingSettings);
  EXPECT_NE(listed.out.find("Total Tests: 4\n"), std::string::npos) << listed.out;
}

void expect_the_default_build_to_build_vorn(const ScratchDir& dir) {
  ProgramRun configure = configure_consumer(dir.path());
  ASSERT_TRUE(configure.status.success()) << configure.out << configure.err;
  ProgramRun build = run_program(AUTO_PICK_CMAKE, {"--build", dir / "build"});
  ASSERT_TRUE(build.status.success()) << build.out << build.err;
  EXPECT_TRUE(entry_exists(dir / "build/vorn")) << build.out;
}

// A project with a vorn of its own that brings in the suite's sources, as
// `suite_options` of add_subdirectory say, after `before_suite`, and then
// `after_suite`.
void write_parent(const ScratchDir& dir, std::string_view before_suite,
                  std::string_view suite_options = "", std::string_view after_suite = "") {
  write_file(dir / "vorn.cpp", "int main() { return 0; }\n");
  write_file(dir / "CMakeLists.txt",
             "cmake_minimum_required(VERSION 3.25)\n"
             "project(parent CXX)\n"
             "include(CTest)\n"
             "add_executable(vorn vorn.cpp)\n" +
                 std::string(before_suite) +
                 "add_subdirectory([==[" AUTO_PICK_SOURCE_DIR "]==] suite " +
                 std::string(suite_options) + ")\n" + std::string(after_suite) +
                 "auto_pick_integration_add_tests(HOOK vorn)\n");
}

// A suite that has none of the cases the tests name (a mismatched install,
// say) runs no case: each test must fail rather than pass on nothing, also
// where the caller asks GoogleTest for colour, which would hide the
// summary line from a plain pattern.
TEST(AddTests, FailsATestThatRanNoCase) {
  ScratchDir dir;
  write_consumer(dir.path(), AUTO_PICK_PROBE_EXE, "",
                 "auto_pick_integration_add_tests(HOOK [==[" AUTO_PICK_VORN_EXE "]==])");
  ProgramRun configure = configure_consumer(dir.path());
  ASSERT_TRUE(configure.status.success()) << configure.out << configure.err;
  for (const std::vector<EnvEdit>& edits :
       {std::vector<EnvEdit>{}, std::vector<EnvEdit>{{"GTEST_COLOR", "yes"}}}) {
    ProgramRun run = run_program(AUTO_PICK_CTEST, {"--test-dir", dir / "build"}, edits);
    EXPECT_NE(run.out.find("0% tests passed, 4 tests failed out of 4"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Regex=[the suite ran no case]"), std::string::npos) << run.out;
    EXPECT_FALSE(run.status.success());
  }
}

// A hook target that the default build leaves out (EXCLUDE_FROM_ALL) is
// built by it all the same once its cases are added, so that they never
// run a stale or missing hook.
TEST(AddTests, BuildsAHookTargetLeftOutOfTheDefaultBuild) {
  ScratchDir dir;
  write_file(dir / "vorn.cpp", "int main() { return 0; }\n");
  write_consumer(dir.path(), AUTO_PICK_PROBE_EXE,
                 "add_executable(vorn EXCLUDE_FROM_ALL vorn.cpp)\n",
                 "auto_pick_integration_add_tests(HOOK vorn)");
  expect_the_default_build_to_build_vorn(dir);
}

// HOOK names a target even when the target comes after the call, as it
// may in a parent's list of folders: built by the default build, and the
// hook its cases run.
TEST(AddTests, TakesAHookTargetDefinedAfterTheCall) {
  ScratchDir dir;
  write_file(dir / "vorn.cpp", "int main() { return 0; }\n");
  write_consumer(dir.path(), AUTO_PICK_PROBE_EXE, "",
                 "auto_pick_integration_add_tests(HOOK vorn)\n"
                 "add_executable(vorn vorn.cpp)");
  expect_the_default_build_to_build_vorn(dir);
  ProgramRun shown =
      run_program(AUTO_PICK_CTEST, {"--test-dir", dir / "build", "--show-only=json-v1"});
  EXPECT_NE(shown.out.find("\"BUILD_EXE_vorn=" + (dir / "build/vorn") + "\""), std::string::npos)
      << shown.out;
}

// NAME_PREFIX "" names the tests by their cases alone, where CMake before
// 3.31 reads an empty value as none given.
TEST(AddTests, TakesAnEmptyNamePrefix) {
  ScratchDir dir;
  write_consumer(dir.path(), AUTO_PICK_PROBE_EXE, "",
                 "auto_pick_integration_add_tests(HOOK [==[" AUTO_PICK_VORN_EXE
                 "]==] NAME_PREFIX \"\")");
  ProgramRun configure = configure_consumer(dir.path());
  ASSERT_TRUE(configure.status.success()) << configure.out << configure.err;
  ProgramRun listed = run_program(AUTO_PICK_CTEST, {"--test-dir", dir / "build", "-N"});
  for (const std::string& name : case_names())
    EXPECT_NE(listed.out.find(": " + name + "\n"), std::string::npos) << listed.out;
}

struct Refusal {
  const char* label;
  std::string add_tests_call;
  bool testing_enabled;
  const char* message;  // as the configure says it, its line breaks undone
};

void PrintTo(const Refusal& row, std::ostream* os) { *os << row.label; }

// CMake wraps a message's lines and indents each by two blanks; this joins
// them again so that a row can hold the message as written.
std::string unwrapped(const std::string& text) {
  std::string joined;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text.compare(at, 3, "\n  ") == 0) {
      joined += ' ';
      at += 2;
    } else {
      joined += text[at];
    }
  }
  return joined;
}

class AddTestsRefusal : public ::testing::TestWithParam<Refusal> {};

// What would make the cases run another program, never end, test a file
// nobody meant, or reach no ctest at all (which passes on no test) stops
// the configure, saying what is wrong.
TEST_P(AddTestsRefusal, StopsTheConfigure) {
  const Refusal& row = GetParam();
  ScratchDir dir;
  write_consumer(dir.path(), AUTO_PICK_PROBE_EXE, "", row.add_tests_call, row.testing_enabled);
  ProgramRun configure = configure_consumer(dir.path());
  EXPECT_FALSE(configure.status.success()) << configure.out;
  EXPECT_NE(unwrapped(configure.err).find(row.message), std::string::npos) << configure.err;
}

const std::string kHookCall = "auto_pick_integration_add_tests(HOOK [==[" AUTO_PICK_VORN_EXE "]==]";

INSTANTIATE_TEST_SUITE_P(
    Table, AddTestsRefusal,
    ::testing::Values(
        // The suite splits its launcher setting at every blank.
        Refusal{"a_launcher_word_holding_a_blank",
                kHookCall + " LAUNCHER \"my tools/qemu\" -L /usr)", true,
                "the launcher word 'my tools/qemu' holds a blank"},
        Refusal{"a_timeout_of_no_seconds", kHookCall + " TIMEOUT 0)", true,
                "TIMEOUT '0' is not a whole number of seconds above 0"},
        // Beyond what a clock can add to now: every case would run out at once.
        Refusal{"a_timeout_past_any_clock", kHookCall + " TIMEOUT 9300000000)", true,
                "TIMEOUT '9300000000' is not a whole number of seconds above 0, up to 1000000"},
        Refusal{"a_name_prefix_holding_a_semicolon", kHookCall + " NAME_PREFIX \"a;b.\")", true,
                "NAME_PREFIX 'a;b.' holds a ';'"},
        Refusal{"a_hook_path_holding_a_semicolon",
                "auto_pick_integration_add_tests(HOOK \"/opt/a\\;b/vorn\")", true,
                "HOOK '/opt/a\\;b/vorn' holds a ';'"},
        // A misspelt variable, whose empty value would quietly mean no limit
        // of the cases' own, or the hook found by another way.
        Refusal{"a_timeout_given_no_value", kHookCall + " TIMEOUT ${MISSPELLED})", true,
                "TIMEOUT given no value"},
        Refusal{"a_hook_given_no_value", "auto_pick_integration_add_tests(HOOK ${MISSPELLED})",
                true, "HOOK given no value"},
        // Not taken for a file of the test folder.
        Refusal{"a_hook_name_that_names_no_target", "auto_pick_integration_add_tests(HOOK vron)",
                true, "HOOK 'vron' names no target of the build"},
        Refusal{"testing_not_enabled", kHookCall + ")", false,
                "where testing is not enabled, so ctest would find no test there and pass: call "
                "enable_testing() (or include(CTest))"}),
    [](const auto& row) { return std::string(row.param.label); });

// The suite brought in as its users bring it: with testing off, nothing
// of it is in the default build; added EXCLUDE_FROM_ALL, it is built for
// the cases all the same.
struct SuiteInAParent {
  const char* label;
  const char* add_subdirectory_options;
  const char* build_testing;
  bool suite_built;
  const char* tests;  // as ctest -N counts them
};

void PrintTo(const SuiteInAParent& row, std::ostream* os) { *os << row.label; }

class AddTestsInAParent : public ::testing::TestWithParam<SuiteInAParent> {};

TEST_P(AddTestsInAParent, BuildsTheSuiteJustWhenItsCasesAreAdded) {
  const SuiteInAParent& row = GetParam();
  ScratchDir dir;
  write_parent(dir, "", row.add_subdirectory_options);
  ProgramRun configure =
      configure_consumer(dir.path(), {std::string("-DBUILD_TESTING=") + row.build_testing});
  ASSERT_TRUE(configure.status.success()) << configure.out << configure.err;
  ProgramRun commands =
      run_program(AUTO_PICK_NINJA, {"-C", dir / "build", "-t", "commands", "all"});
  ASSERT_TRUE(commands.status.success()) << commands.err;
  EXPECT_EQ(commands.out.find("suite/auto_pick_integration.cpp") != std::string::npos,
            row.suite_built)
      << commands.out;
  ProgramRun listed = run_program(AUTO_PICK_CTEST, {"--test-dir", dir / "build", "-N"});
  EXPECT_NE(listed.out.find(std::string("Total Tests: ") + row.tests + "\n"), std::string::npos)
      << listed.out;
}

INSTANTIATE_TEST_SUITE_P(Table, AddTestsInAParent,
                         ::testing::Values(SuiteInAParent{"testing_on", "", "ON", true, "4"},
                                           SuiteInAParent{"testing_off", "", "OFF", false, "0"},
                                           SuiteInAParent{"excluded_from_all", "EXCLUDE_FROM_ALL",
                                                          "ON", true, "4"}),
                         [](const auto& row) { return std::string(row.param.label); });

// A parent's own GoogleTest, or a target of its own of that name, meets
// nothing of the suite's: GoogleTest built from sources for the suite
// alone takes no name a parent's build could take.
struct ParentsGoogleTest {
  const char* label;
  const char* before_suite;
  const char* after_suite;
};

void PrintTo(const ParentsGoogleTest& row, std::ostream* os) { *os << row.label; }

class GoogleTestOfAParent : public ::testing::TestWithParam<ParentsGoogleTest> {};

TEST_P(GoogleTestOfAParent, ConfiguresBesideTheSuites) {
  const ParentsGoogleTest& row = GetParam();
  if (!entry_exists("/usr/src/googletest/CMakeLists.txt"))
    GTEST_SKIP() << "GoogleTest's sources are not here (Debian: googletest)";
  ScratchDir dir;
  write_parent(dir, row.before_suite, "", row.after_suite);
  // As in a cross build, where the system has no GoogleTest for the target.
  ProgramRun configure = configure_consumer(dir.path(), {"-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"});
  EXPECT_TRUE(configure.status.success()) << configure.out << configure.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, GoogleTestOfAParent,
    ::testing::Values(
        ParentsGoogleTest{"from_sources_after_the_suite", "",
                          "add_subdirectory(/usr/src/googletest googletest EXCLUDE_FROM_ALL)\n"},
        ParentsGoogleTest{"a_custom_target_named_gtest", "add_custom_target(gtest)\n", ""}),
    [](const auto& row) { return std::string(row.param.label); });

struct ParentsFlags {
  const char* label;
  std::vector<std::string> options;  // the parent's configure's
  const char* object;                // an object of the suite's, in its build
};

void PrintTo(const ParentsFlags& row, std::ostream* os) { *os << row.label; }

class SuiteInAParentsFlags : public ::testing::TestWithParam<ParentsFlags> {};

// A parent's flags come first on each command line: the suite's code,
// which throws and catches and needs run-time type information, still
// builds where the parent turns both off, and a parent's warnings taken
// as errors, of whatever it warns of, stop no build of the suite's.
TEST_P(SuiteInAParentsFlags, BuildTheSuite) {
  ScratchDir dir;
  write_parent(dir, "");
  ProgramRun configure = configure_consumer(dir.path(), GetParam().options);
  ASSERT_TRUE(configure.status.success()) << configure.out << configure.err;
  ProgramRun build = run_program(AUTO_PICK_NINJA,
                                 {"-C", dir / "build", std::string("suite/") + GetParam().object});
  EXPECT_TRUE(build.status.success()) << build.out << build.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SuiteInAParentsFlags,
    ::testing::Values(ParentsFlags{"exceptions_off",
                                   {"-DCMAKE_CXX_FLAGS=-fno-exceptions -fno-rtti"},
                                   "suite/text/CMakeFiles/autopick_text.dir/json_object.cc.o"},
                      // Every struct of the runner's report reader is padded.
                      ParentsFlags{"warnings_of_its_own_as_errors",
                                   {"-DCMAKE_CXX_FLAGS=-Wpadded -Werror -Werror=padded",
                                    "-DCMAKE_COMPILE_WARNING_AS_ERROR=ON"},
                                   "runner/CMakeFiles/autopick_runner.dir/case_report.cc.o"}),
    [](const auto& row) { return std::string(row.param.label); });

// The stand-in, built beside the suite in a parent's build, can be the
// hook: it shares the libraries that the runner, which the record of its
// build needs, is built from, and the build must not wait on itself.
TEST(SuiteInAParent, TakesTheStandInAsTheHook) {
  ScratchDir dir;
  write_file(dir / "CMakeLists.txt",
             "cmake_minimum_required(VERSION 3.25)\n"
             "project(parent CXX)\n"
             "enable_testing()\n"
             "set(AUTO_PICK_INTEGRATION_STANDIN ON)\n"
             "add_subdirectory([==[" AUTO_PICK_SOURCE_DIR
             "]==] suite)\n"
             "auto_pick_integration_add_tests(HOOK auto_pick_integration_standin)\n");
  ProgramRun configure = configure_consumer(dir.path());
  EXPECT_TRUE(configure.status.success()) << configure.out << configure.err;
  ProgramRun listed = run_program(AUTO_PICK_CTEST, {"--test-dir", dir / "build", "-N"});
  EXPECT_NE(listed.out.find("Total Tests: 4\n"), std::string::npos) << listed.out;
}

// The cases are read from the suite's registry when the build is
// configured; a case renamed there is registered by its new name at the
// next build, not left as a test that runs nothing.
TEST(Configure, ReadsTheCasesAgainWhenTheRegistryChanges) {
  ScratchDir dir;
  const std::string registry = dir / "suite/auto_pick_integration.cpp";
  create_directories(dir / "suite");
  const auto write_registry = [&](std::string_view first) {
    write_file(registry, "    integration_case(\"" + std::string(first) +
                             "\", kSourceFile,\n"
                             "    integration_case(\"b_case\", kSourceFile,\n"
                             "    integration_case(\"c_case\", kSourceFile,\n"
                             "    integration_case(\"d_case\", kSourceFile,\n");
  };
  write_registry("a_case");
  write_file(dir / "CMakeLists.txt",
             "cmake_minimum_required(VERSION 3.25)\n"
             "project(registry_probe NONE)\n"
             "enable_testing()\n"
             "include(" AUTO_PICK_SOURCE_DIR
             "/cmake/case_names.cmake)\n"
             "foreach(case IN LISTS AUTO_PICK_INTEGRATION_CASES)\n"
             "  add_test(NAME ${case} COMMAND ${CMAKE_COMMAND} -E true)\n"
             "endforeach()\n");
  ProgramRun configure = configure_consumer(dir.path());
  ASSERT_TRUE(configure.status.success()) << configure.out << configure.err;
  write_registry("renamed_case");
  ProgramRun build = run_program(AUTO_PICK_CMAKE, {"--build", dir / "build"});
  ASSERT_TRUE(build.status.success()) << build.out << build.err;
  ProgramRun listed = run_program(AUTO_PICK_CTEST, {"--test-dir", dir / "build", "-N"});
  EXPECT_NE(listed.out.find(": renamed_case\n"), std::string::npos) << listed.out;
  EXPECT_EQ(listed.out.find(": a_case\n"), std::string::npos) << listed.out;
}

// A rule filed under a name that is no case would reach no case's test,
// whose failures would then give CTest no reason: the configure stops.
TEST(Configure, RefusesARuleFiledUnderNoCase) {
  ScratchDir dir;
  for (const char* file :
       {"suite/auto_pick_integration.cpp", "suite/support/case_rules.h", "runner/runner_rules.h"}) {
    create_directories(std::string(parent_path(dir / file)));
    write_file(dir / file, read_file(AUTO_PICK_SOURCE_DIR "/" + std::string(file)));
  }
  std::string rules = read_file(dir / "suite/support/case_rules.h");
  const std::string owner = "  // emits_auto_pick_on_clean_startup\n";
  ASSERT_NE(rules.find(owner), std::string::npos);
  rules.replace(rules.find(owner), owner.size(), "  // emits_auto_pick_on_clean_startp\n");
  write_file(dir / "suite/support/case_rules.h", rules);
  write_file(dir / "CMakeLists.txt",
             "cmake_minimum_required(VERSION 3.25)\n"
             "project(rules_probe NONE)\n"
             "include(" AUTO_PICK_SOURCE_DIR
             "/cmake/case_names.cmake)\n"
             "include(" AUTO_PICK_SOURCE_DIR "/cmake/case_rules.cmake)\n");
  ProgramRun configure = configure_consumer(dir.path());
  EXPECT_FALSE(configure.status.success()) << configure.out;
  EXPECT_NE(unwrapped(configure.err)
                .find("is filed under 'emits_auto_pick_on_clean_startp', which is neither a case "
                      "of the suite nor setup or runner"),
            std::string::npos)
      << configure.err;
}

// The project's own tests are discovered as they are built, by running each
// test program with --gtest_list_tests: a tiny one, built with a filter in
// the builder's environment, must still give all its tests.
class DiscoveryUnder : public ::testing::TestWithParam<EnvEdit> {};

TEST_P(DiscoveryUnder, ListsEveryTest) {
  ScratchDir dir;
  write_file(dir / "probe.cc",
             "#include <gtest/gtest.h>\n"
             "TEST(Probe, One) {}\nTEST(Probe, Two) {}\nTEST(Probe, Three) {}\n");
  write_file(dir / "CMakeLists.txt",
             "cmake_minimum_required(VERSION 3.25)\n"
             "project(discovery_probe CXX)\n"
             "find_package(GTest REQUIRED)\n"
             "enable_testing()\n"
             "include(" AUTO_PICK_SOURCE_DIR
             "/cmake/discover_tests.cmake)\n"
             "add_executable(probe probe.cc)\n"
             "target_link_libraries(probe PRIVATE GTest::gtest_main)\n"
             "autopick_discover_tests(probe)\n");
  const std::vector<EnvEdit> edits{GetParam()};
  ProgramRun configure =
      run_program(AUTO_PICK_CMAKE,
                  {"-S", dir.path(), "-B", dir / "build", "-G", "Ninja",
                   "-DCMAKE_MAKE_PROGRAM=" AUTO_PICK_NINJA, "-DCMAKE_BUILD_TYPE=Debug"},
                  edits);
  ASSERT_TRUE(configure.status.success()) << configure.out << configure.err;
  ProgramRun build = run_program(AUTO_PICK_CMAKE, {"--build", dir / "build"}, edits);
  ASSERT_TRUE(build.status.success()) << build.out << build.err;
  ProgramRun listed = run_program(AUTO_PICK_CTEST, {"--test-dir", dir / "build", "-N"}, edits);
  EXPECT_NE(listed.out.find("Total Tests: 3\n"), std::string::npos) << listed.out;
}

INSTANTIATE_TEST_SUITE_P(Settings, DiscoveryUnder,
                         ::testing::Values(EnvEdit{"GTEST_FILTER", "-*"},
                                           EnvEdit{"TESTBRIDGE_TEST_ONLY", "Probe.One"}),
                         [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace autopick
