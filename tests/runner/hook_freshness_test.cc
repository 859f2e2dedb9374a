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
// second of its own (or not at all).
struct Left {
  const char* label;
  std::optional<int> hook;
  std::optional<int> began;
  std::optional<int> finished;  // the token of the build that began, when written
  bool finished_another_build = false;
  std::optional<int> source;
  bool source_listed_relative = false;
  const char* reason;  // how the verdict starts; empty: the hook is fresh
};

void PrintTo(const Left& row, std::ostream* os) { *os << row.label; }

void write_at(const std::string& path, std::string_view contents, int second) {
  write_file(path, contents);
  const ProgramRun touched =
      run_program("/bin/sh", {"-c", "touch -d \"@$1\" \"$2\"", "sh", std::to_string(second), path});
  ASSERT_TRUE(touched.status.success()) << touched.err;
}

class HookFreshness : public ::testing::TestWithParam<Left> {};

TEST_P(HookFreshness, TellsAHookItsBuildLeftFromOneOfAnOlderBuild) {
  const Left& row = GetParam();
  ScratchDir dir;
  const HookRecords records{dir / "vorn", dir / "began", dir / "finished", dir / "sources"};
  if (row.hook) write_at(records.hook, "", *row.hook);
  if (row.began) write_at(records.began, "build 2\n", *row.began);
  if (row.finished)
    write_at(records.finished, row.finished_another_build ? "build 1\n" : "build 2\n",
             *row.finished);
  create_directories(dir / "src[1");
  if (row.source) {
    write_at(dir / "src[1/vorn.cpp", "", *row.source);
    write_file(records.sources,
               dir / "src[1\n" +
                   (row.source_listed_relative ? std::string("vorn.cpp") : dir / "src[1/vorn.cpp") +
                   "\n");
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
        Left{"built_elsewhere_with_no_records", 100, {}, {}, false, {}, false, ""},
        Left{"a_finished_build", 100, 90, 101, false, 50, false, ""},
        Left{"a_build_that_stopped_before_the_hook",
             100,
             110,
             {},
             false,
             50,
             false,
             "vorn's last build did not finish: a build of it began and stopped before "},
        Left{"a_build_that_stopped_after_a_finished_one", 100, 110, 101, true, 50, false,
             "vorn's last build did not finish"},
        // A build of the hook alone, which writes no record of it built.
        Left{"the_hook_written_after_the_build_began", 120, 110, 101, true, 50, false, ""},
        // A coarse clock gives the start and the hook one time.
        Left{"the_hook_written_as_the_build_began", 110, 110, {}, false, 50, false, ""},
        Left{"a_source_changed_after_the_build", 100, 90, 101, false, 105, false,
             "vorn is older than its sources: "},
        Left{"a_source_named_from_its_folder", 100, 90, 101, false, 105, true,
             "vorn is older than its sources: "},
        Left{"a_source_written_as_the_hook_was", 100, 90, 101, false, 100, false, ""},
        // The case says so itself.
        Left{"no_hook", {}, 110, {}, false, 105, false, ""}),
    [](const auto& row) { return std::string(row.param.label); });

TEST(HookFreshness, NamesTheSourceThatChanged) {
  ScratchDir dir;
  const HookRecords records{dir / "vorn", dir / "began", dir / "finished", dir / "sources"};
  write_at(records.hook, "", 100);
  write_at(dir / "a.cpp", "", 90);
  write_at(dir / "b.cpp", "", 105);
  write_file(records.sources, dir.path() + "\na.cpp\nmissing.cpp\nb.cpp\n");
  const std::optional<std::string> reason = stale_hook_reason(records, "x");
  ASSERT_TRUE(reason);
  EXPECT_NE(reason->find(": " + (dir / "b.cpp") + " changed after " + records.hook),
            std::string::npos)
      << *reason;
}

}  // namespace
}  // namespace autopick
