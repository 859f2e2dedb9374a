// A hook target's cases judge the hook by what its build did: after any
// build that stopped before the hook was built again, they fail, naming the
// fix, whatever failed; after a good build they pass; a source changed
// with no build since fails them, one the build does not compile never
// does; with every generator, in a folder whose name a CMake list reads
// otherwise where the generator allows.

#include <gtest/gtest.h>

#include <string>

#include "suite/platform/filesystem.h"
#include "tests/helpers/consumer_project.h"
#include "tests/helpers/scratch.h"

namespace autopick {
namespace {

using namespace testing_support;

// A project whose vorn includes a header, links a library of the build
// that links another through a generator expression, compiles a source
// that a script makes, one that a tool of the build makes and one for
// Debug alone, names two sources in one generator expression, needs a
// target of the build built first, and lists a source the build does not
// compile. CMake itself holds no two generated sources in a folder named
// with "[": `with_tool` adds the second.
void write_project(const std::string& dir, bool with_tool) {
  create_directories(dir);
  const std::string hook = read_file(AUTO_PICK_SOURCE_DIR "/tests/consumers/parent/vorn.cpp");
  write_file(
      join_path(dir, "vorn.cpp"),
      "#include \"vorn.h\"\n" + hook + "int from_the_libraries() { return core() + listed(); }\n");
  write_file(join_path(dir, "vorn.h"), "int core();\nint listed();\n");
  write_file(join_path(dir, "core.cpp"), "int util();\nint core() { return util(); }\n");
  write_file(join_path(dir, "util.cpp"), "int util() { return 0; }\n");
  write_file(join_path(dir, "generated.cpp.in"), "int generated() { return 0; }\n");
  write_file(join_path(dir, "generate.cmake"),
             "file(READ ${IN} text)\n"
             "if(text MATCHES \"bad template\")\n"
             "  message(FATAL_ERROR \"generator: bad template\")\n"
             "endif()\n"
             "file(WRITE ${OUT} \"${text}\")\n");
  write_file(join_path(dir, "gentool.cpp"),
             "#include <fstream>\n"
             "int main(int, char** argv) { std::ofstream(argv[1]) << \"int tooled() { return 0; "
             "}\\n\"; }\n");
  write_file(join_path(dir, "tool.cpp"), "int main() { return 0; }\n");
  write_file(join_path(dir, "debug.cpp"), "int debug_only() { return 0; }\n");
  write_file(join_path(dir, "listed_a.cpp"), "int listed() { return 0; }\n");
  write_file(join_path(dir, "listed_b.cpp"), "int listed_too() { return 0; }\n");
  write_file(join_path(dir, "notes.cpp"), "notes, which the build does not compile\n");
  write_consumer(
      dir, AUTO_PICK_SUITE_EXE,
      "add_library(util STATIC util.cpp)\n"
      "add_library(core STATIC core.cpp)\n"
      "target_link_libraries(core PUBLIC $<BUILD_INTERFACE:util>)\n"
      // Sources named from their folders: a "[" of a path in a list of
      // CMake's own swallows what follows.
      "add_custom_command(OUTPUT generated.cpp\n"
      "  COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_CURRENT_SOURCE_DIR}/generated.cpp.in\n"
      "          -DOUT=${CMAKE_CURRENT_BINARY_DIR}/generated.cpp\n"
      "          -P ${CMAKE_CURRENT_SOURCE_DIR}/generate.cmake\n"
      "  DEPENDS generated.cpp.in generate.cmake)\n"
      "add_executable(tool tool.cpp)\n"
      "add_executable(vorn vorn.cpp generated.cpp notes.cpp $<$<CONFIG:Debug>:debug.cpp>)\n" +
          std::string(with_tool ? "add_executable(gentool gentool.cpp)\n"
                                  "add_custom_command(OUTPUT tooled.cpp\n"
                                  "  COMMAND gentool tooled.cpp DEPENDS gentool)\n"
                                  "target_sources(vorn PRIVATE tooled.cpp)\n"
                                : "") +
          "target_sources(vorn PRIVATE \"$<$<BOOL:1>:listed_a.cpp;listed_b.cpp>\")\n"
          "set_source_files_properties(notes.cpp PROPERTIES HEADER_FILE_ONLY ON)\n"
          "target_link_libraries(vorn PRIVATE core)\n"
          "add_dependencies(vorn tool)\n",
      "auto_pick_integration_add_tests(HOOK vorn)");
}

struct Generator {
  const char* label;
  const char* name;
  const char* folder;                      // the project's, its name read as it is
  std::vector<std::string> build_options;  // a configuration to build
  std::vector<std::string> ctest_options;  // and to test
};

void PrintTo(const Generator& row, std::ostream* os) { *os << row.label; }

class HookBuilds : public ::testing::TestWithParam<Generator> {
 protected:
  // Writes and configures the project, in a folder named as the generator
  // allows, or plainly where `with_tool` needs it.
  void make_project(bool with_tool) {
    project_ = with_tool ? dir_ / "src" : dir_ / GetParam().folder;
    write_project(project_, with_tool);
    ProgramRun configure = configure_consumer(
        project_, {"-DCMAKE_BUILD_TYPE=Debug", "-DCMAKE_CONFIGURATION_TYPES=Debug;Release"},
        GetParam().name);
    ASSERT_TRUE(configure.status.success()) << configure.out << configure.err;
  }

  void SetUp() override {
    // Its builds are the host's, and its checks the runner's, whose rules
    // HookFreshness holds under qemu too.
    if (kEmulated)
      GTEST_SKIP() << "under qemu-user, a test program that starts build after build now and "
                      "then hangs in qemu's emulation of its fork";
  }

  ProgramRun build(std::vector<std::string> more = {}) {
    std::vector<std::string> options = GetParam().build_options;
    options.insert(options.end(), more.begin(), more.end());
    return build_consumer(project_, options);
  }

  // The cases pass, or all four fail for `reason`.
  void expect_cases(const std::string& reason) {
    ProgramRun run = ctest_consumer(project_, GetParam().ctest_options);
    if (reason.empty()) {
      EXPECT_NE(run.out.find("100% tests passed, 0 tests failed out of 4"), std::string::npos)
          << run.out;
      return;
    }
    EXPECT_NE(run.out.find("0% tests passed, 4 tests failed out of 4"), std::string::npos)
        << run.out;
    std::size_t said = 0;
    for (std::size_t at = 0; (at = run.out.find("Regex=[" + reason + "]", at)) != std::string::npos;
         ++at)
      ++said;
    EXPECT_EQ(said, 4u) << run.out;
  }

  void rewrite(const std::string& name, const std::string& text) {
    write_file(join_path(project_, name), text);
  }

  ScratchDir dir_;
  std::string project_;
};

TEST_P(HookBuilds, FailTheCasesAfterABuildThatStoppedBeforeTheHook) {
  ASSERT_NO_FATAL_FAILURE(make_project(true));
  ProgramRun first = build();
  ASSERT_TRUE(first.status.success()) << first.out << first.err;
  expect_cases("");

  struct Break {
    const char* file;
    std::string broken;
  };
  for (const Break& fault :
       {Break{"vorn.h", "#error a header the hook includes\n"},
        Break{"util.cpp", "#error a library that a library of the hook links\n"},
        Break{"generated.cpp.in", "bad template\n"},
        Break{"gentool.cpp", "#error a tool that makes a source of the hook\n"},
        Break{"tool.cpp", "#error a target the hook needs first\n"}}) {
    SCOPED_TRACE(fault.file);
    const std::string good = read_file(join_path(project_, fault.file));
    rewrite(fault.file, good + fault.broken);
    ProgramRun failed = build();
    ASSERT_FALSE(failed.status.success()) << failed.out;
    expect_cases("vorn's last build did not finish");
    rewrite(fault.file, good);
    ProgramRun mended = build();
    ASSERT_TRUE(mended.status.success()) << mended.out << mended.err;
    expect_cases("");
  }
}

TEST_P(HookBuilds, FailTheCasesOfAHookOlderThanASourceItCompiles) {
  ASSERT_NO_FATAL_FAILURE(make_project(false));
  ProgramRun first = build();
  ASSERT_TRUE(first.status.success()) << first.out << first.err;

  // A source the build does not compile changes no build of the hook.
  rewrite("notes.cpp", "notes, changed after the build\n");
  ProgramRun nothing = build();
  ASSERT_TRUE(nothing.status.success()) << nothing.out;
  expect_cases("");

  // A checkout, or a copy of the build tree, gives the sources later times
  // and the same contents: the hook is the one they build.
  ProgramRun touched = run_program(
      "/bin/sh",
      {"-c", "cd \"$1\" && touch vorn.cpp vorn.h debug.cpp listed_b.cpp core.cpp", "sh", project_});
  ASSERT_TRUE(touched.status.success()) << touched.err;
  expect_cases("");

  for (const char* source : {"vorn.cpp", "debug.cpp", "listed_b.cpp"}) {
    SCOPED_TRACE(source);
    rewrite(source, read_file(join_path(project_, source)) + "// changed, not built\n");
    expect_cases("vorn is older than its sources");
    // A build of the hook alone is a good build too.
    ProgramRun alone = build({"--target", "vorn"});
    ASSERT_TRUE(alone.status.success()) << alone.out << alone.err;
    expect_cases("");
  }
}

INSTANTIATE_TEST_SUITE_P(Generators, HookBuilds,
                         // CMake's own Makefiles cannot build in a folder named with "[" or "]":
                         // its step that reads a target's dependencies crashes.
                         ::testing::Values(Generator{"ninja", "Ninja", "src[1", {}, {}},
                                           Generator{
                                               "unix_makefiles", "Unix Makefiles", "src", {}, {}},
                                           Generator{"ninja_multi_config",
                                                     "Ninja Multi-Config",
                                                     "src[1",
                                                     {"--config", "Debug"},
                                                     {"-C", "Debug"}}),
                         [](const auto& row) { return std::string(row.param.label); });

// A hook the build imports was built elsewhere: the build has no record of
// it, and its cases test it as it is.
TEST(ImportedHook, IsTestedAsItIs) {
  ScratchDir dir;
  write_consumer(dir.path(), AUTO_PICK_SUITE_EXE,
                 "add_executable(vorn IMPORTED)\n"
                 "set_target_properties(vorn PROPERTIES IMPORTED_LOCATION [==[" AUTO_PICK_VORN_EXE
                 "]==])\n",
                 "auto_pick_integration_add_tests(HOOK vorn)");
  ProgramRun configure = configure_consumer(dir.path());
  ASSERT_TRUE(configure.status.success()) << configure.out << configure.err;
  ProgramRun build = build_consumer(dir.path());
  ASSERT_TRUE(build.status.success()) << build.out << build.err;
  ProgramRun run = ctest_consumer(dir.path(), {}, {{"BUILD_TARGET_LAUNCHER", std::nullopt}});
  EXPECT_NE(run.out.find("100% tests passed, 0 tests failed out of 4"), std::string::npos)
      << run.out;
}

}  // namespace
}  // namespace autopick
