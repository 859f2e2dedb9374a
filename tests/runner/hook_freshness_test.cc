#include "runner/hook_freshness.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "suite/platform/filesystem.h"
#include "tests/helpers/scratch.h"

namespace autopick {
namespace {

using namespace testing_support;

// What a build left: the hook, its records and a source, each written at a
// second of its own (or not at all), the source perhaps changed since the
// record of the hook built.
struct Left {
  const char* label;
  std::optional<int> hook;
  std::optional<int> began;
  std::optional<int> finished;  // the token of the build that began, when written
  bool finished_another_build = false;
  std::optional<int> source;
  bool source_changed = false;
  bool source_listed_relative = false;
  const char* reason;          // how the verdict starts; empty: the hook is fresh
  bool source_a_link = false;  // to the file in another folder
};

void PrintTo(const Left& row, std::ostream* os) { *os << row.label; }

void write_at(const std::string& path, std::string_view contents, int second) {
  write_file(path, contents);
  const ProgramRun touched =
      run_program("/bin/sh", {"-c", "touch -d \"@$1\" \"$2\"", "sh", std::to_string(second), path});
  ASSERT_TRUE(touched.status.success()) << touched.err;
}

// "HASH PATH" of `path`, as sha256sum writes it but for the star of binary
// mode.
std::string hash_line(const std::string& path) {
  const ProgramRun hashed = run_program("/bin/sh", {"-c", "sha256sum -b \"$1\"", "sh", path});
  const std::size_t blank = hashed.out.find(' ');
  return hashed.out.substr(0, blank) + " " + path + "\n";
}

class HookFreshness : public ::testing::TestWithParam<Left> {};

TEST_P(HookFreshness, TellsAHookItsBuildLeftFromOneOfAnOlderBuild) {
  const Left& row = GetParam();
  ScratchDir dir;
  const HookRecords records{dir / "vorn", dir / "began", dir / "finished", dir / "sources"};
  const std::string source = dir / "src[1/vorn.cpp";
  create_directories(dir / "src[1");
  create_directories(dir / "build");
  if (row.source_a_link) {
    create_directories(dir / "shared");
    const ProgramRun linked = run_program("/bin/ln", {"-s", dir / "shared/vorn.cpp", source});
    ASSERT_TRUE(linked.status.success()) << linked.err;
  }
  write_file(source, "int main() {}\n");
  if (row.hook) write_at(records.hook, "", *row.hook);
  if (row.began) write_at(records.began, "build 2\n", *row.began);
  if (row.finished)
    write_at(records.finished,
             (row.finished_another_build ? "build 1\n" : "build 2\n") + hash_line(source),
             *row.finished);
  if (row.source) {
    write_at(source, row.source_changed ? "int main() { return 1; }\n" : "int main() {}\n",
             *row.source);
    write_file(records.sources,
               dir / "src[1\n" + dir / "build\n" +
                   (row.source_listed_relative ? std::string("vorn.cpp") : source) + "\n");
  }
  const std::optional<std::string> reason = stale_hook_reason(records, "cmake --build b");
  if (std::string_view(row.reason).empty()) {
    EXPECT_FALSE(reason) << *reason;
    return;
  }
  ASSERT_TRUE(reason);
  EXPECT_TRUE(reason->starts_with(row.reason)) << *reason;
  EXPECT_TRUE(reason->ends_with("; build it again: cmake --build b")) << *reason;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HookFreshness,
    ::testing::Values(
        Left{"built_elsewhere_with_no_records", 100, {}, {}, false, {}, false, false, ""},
        // A checkout, or a copy of the build tree, gives the sources times of
        // its own: what they hold is what counts.
        Left{"a_finished_build_of_sources_given_later_times", 100, 90, 101, false, 105, false,
             false, ""},
        Left{"a_build_that_stopped_before_the_hook",
             100,
             110,
             {},
             false,
             50,
             false,
             false,
             "vorn's last build did not finish: a build began after "},
        Left{"a_build_that_stopped_after_a_finished_one", 100, 110, 101, true, 50, false, false,
             "vorn's last build did not finish"},
        // A build of the hook alone, which writes no record of it built.
        Left{"the_hook_written_after_the_build_began", 120, 110, 101, true, 50, false, false, ""},
        // A coarse clock gives the start and the hook one time.
        Left{"the_hook_written_as_the_build_began", 110, 110, {}, false, 50, false, false, ""},
        Left{"a_source_changed_after_the_build", 100, 90, 101, false, 105, true, false,
             "vorn is older than its sources: "},
        Left{"a_source_changed_after_a_build_of_the_hook_alone", 120, 110, 101, true, 125, true,
             false, "vorn is older than its sources: "},
        Left{"a_source_named_from_its_folder", 120, 110, 101, true, 125, true, true,
             "vorn is older than its sources: "},
        Left{"a_source_written_as_the_hook_was", 120, 110, 101, true, 120, true, false, ""},
        // A source the build reads through a link, as its record does.
        Left{"a_source_that_is_a_link", 100, 90, 101, false, 105, false, false, "", true},
        Left{"a_source_that_is_a_link_changed_after_the_build", 100, 90, 101, false, 105, true,
             false, "vorn is older than its sources: ", true},
        // The case says so itself.
        Left{"no_hook", {}, 110, {}, false, 105, false, false, ""}),
    [](const auto& row) { return std::string(row.param.label); });

TEST(HookFreshness, NamesTheSourceThatChanged) {
  ScratchDir dir;
  const HookRecords records{dir / "vorn", dir / "began", dir / "finished", dir / "sources"};
  write_at(records.hook, "", 100);
  write_at(records.began, "build 2\n", 90);
  for (const char* name : {"a.cpp", "b.cpp"}) write_file(dir / name, "// as built\n");
  write_at(records.finished,
           "build 2\n" + hash_line(dir / "a.cpp") + hash_line(dir / "missing.cpp") +
               hash_line(dir / "b.cpp"),
           101);
  write_file(dir / "b.cpp", "// changed\n");
  const std::optional<std::string> reason = stale_hook_reason(records, "x");
  ASSERT_TRUE(reason);
  EXPECT_NE(reason->find(": " + (dir / "b.cpp") + " changed after " + records.hook),
            std::string::npos)
      << *reason;
}

}  // namespace
}  // namespace autopick
