// Hooks that misbehave on purpose: each gets the outcome the cases define,
// the suite survives, and nothing is left behind (run_suite_case checks
// that the suite's private TMPDIR is empty afterwards).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "suite/platform/filesystem.h"
#include "suite/platform/paths.h"
#include "tests/helpers/memory_cgroup.h"
#include "tests/helpers/scratch.h"

namespace autopick {
namespace {

using namespace testing_support;

// The same misbehaviour compiled (helpers/hostile_hook.cc), so that it runs
// on every system; each row passes its case.
struct CompiledHostileHook {
  const char* mode;
  const char* case_name;
};

class CompiledHostileHooks : public ::testing::TestWithParam<CompiledHostileHook> {};

TEST_P(CompiledHostileHooks, LeaveTheirCasePassingAndNothingBehind) {
  ScratchDir dir;
  write_file(dir / "hostile-mode", GetParam().mode);
  const std::string hook = dir / ("vorn" + std::string(executable_suffix()));
  std::filesystem::copy_file(AUTO_PICK_HOSTILE_HOOK_EXE, hook);
  ProgramRun run = run_suite_case(hook, GetParam().case_name);
  EXPECT_TRUE(run.status.success()) << run.out.substr(0, 4096);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CompiledHostileHooks,
    ::testing::Values(CompiledHostileHook{"exit", "rejects_kethra_wrapper_agent_type"},
                      CompiledHostileHook{"flood", "rejects_kethra_wrapper_agent_type"},
                      CompiledHostileHook{"close-stdout", "rejects_silently_when_handoff_child"},
                      CompiledHostileHook{"zero-write", "emits_auto_pick_on_clean_startup"}),
    [](const auto& row) {
      std::string name = row.param.mode;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

// The flood hook writes 4 MiB to each stream before it reads a byte: with
// a 4 MiB payload (more than an enlarged pipe holds) on its way in, a host
// that did any of the three one after another would never finish.
TEST(CompiledHostileHookRun, CapturesBothFloodsWhileItsPayloadIsStillBeingWritten) {
  ScratchDir dir;
  write_file(dir / "hostile-mode", "flood");
  const std::string hook = dir / ("vorn" + std::string(executable_suffix()));
  std::filesystem::copy_file(AUTO_PICK_HOSTILE_HOOK_EXE, hook);
  ProgramRun run = run_program(hook, {}, {}, std::string(4u << 20, 'p'));
  EXPECT_TRUE(run.status.success()) << run.err.substr(0, 4096);
  for (const std::string* stream : {&run.out, &run.err}) {
    EXPECT_EQ(stream->size(), 4u << 20);
    EXPECT_EQ(std::count(stream->begin(), stream->end(), '\0'), 4 << 20);
  }
}

#if !defined(_WIN32)

struct HostileHook {
  const char* label;
  const char* case_name;
  std::string body;
  std::string failure;  // empty: the case passes
};

const HostileHook kHostileHooks[] = {
    {"exits_without_reading_input", "rejects_kethra_wrapper_agent_type", "exit 0", ""},
    {"killed_by_a_signal", "emits_auto_pick_on_clean_startup", "kill -KILL $$",
     "vorn plugin-session-start exited non-zero: status=signal: 9 (SIGKILL) stderr="},
    {"closes_stdout_early_and_keeps_writing_stderr", "rejects_silently_when_handoff_child",
     "exec 1>&-\ni=0\nwhile [ $i -lt 2000 ]; do echo \"still here $i\" >&2; i=$((i+1)); done", ""},
    // More than an enlarged pipe (1 MiB) on both streams at once.
    {"writes_4_mib_to_both_streams", "rejects_kethra_wrapper_agent_type",
     "head -c 4194304 /dev/zero >&2 & head -c 4194304 /dev/zero; wait", ""},
    {"writes_invalid_utf8", "coexists_with_morvane_reorientation_on_clear",
     "printf '\\377\\376<zem-live-auto-pick>'",
     "source=clear must NOT emit <zem-live-auto-pick> (disjointness with reorientation path); got "
     "stdout:\n\xEF\xBF\xBD\xEF\xBF\xBD<zem-live-auto-pick>"},
    {"links_out_of_its_home", "rejects_kethra_wrapper_agent_type",
     "ln -s \"$OUTSIDE\" \"$HOME/escape\"\nln -s \"$OUTSIDE/keep\" \"$HOME/keep-link\"\n"
     "mkdir \"$HOME/vornery\" && ln -s \"$OUTSIDE\" \"$HOME/vornery/deep-escape\"",
     ""},
    // The home the suite made is elsewhere now, out of its reach; what
    // stands in its place goes as itself, and the link's target stays.
    {"swaps_its_home_for_a_link", "rejects_kethra_wrapper_agent_type",
     "mv \"$HOME\" \"$MOVED/home\" && ln -s \"$OUTSIDE\" \"$HOME\"", ""},
    {"leaves_a_read_only_directory", "rejects_kethra_wrapper_agent_type",
     "mkdir -p \"$HOME/ro/inner\"\necho x > \"$HOME/ro/inner/file\"\nchmod 500 \"$HOME/ro/inner\"\n"
     "chmod 0 \"$HOME/ro\"",
     ""},
    // A single descriptor to spare, and paths past PATH_MAX: removal must
    // still reach every level.
    {"lowers_the_suites_descriptor_limit_in_a_deep_home", "rejects_kethra_wrapper_agent_type",
     "cd \"$HOME\" && mkdir -p $(printf 'ddd/%.0s' $(seq 1500)) && prlimit --pid $PPID "
     "--nofile=4:4",
     ""},
    {"changes_its_signals_and_dies_by_sigpipe", "emits_auto_pick_on_clean_startup",
     "trap '' INT TERM HUP\nkill -PIPE $$",
     "vorn plugin-session-start exited non-zero: status=signal: 13 (SIGPIPE) stderr="},
};

void PrintTo(const HostileHook& hook, std::ostream* os) { *os << hook.label; }

class HostileHooks : public ::testing::TestWithParam<HostileHook> {};

TEST_P(HostileHooks, GetTheirOutcomeAndLeaveNothingBehind) {
  const HostileHook& hostile = GetParam();
  if (kSanitized && std::string_view(hostile.label).find("descriptor_limit") != std::string::npos)
    GTEST_SKIP() << "a sanitizer's runtime needs descriptors of its own";
  ScratchDir dir;
  ScratchDir outside;
  ScratchDir moved;
  write_file(outside / "keep", "kept");
  ProgramRun run = run_suite_case(write_script(dir / "vorn", hostile.body), hostile.case_name,
                                  {{"OUTSIDE", outside.path()}, {"MOVED", moved.path()}});
  if (hostile.failure.empty()) {
    EXPECT_TRUE(run.status.success()) << run.out.substr(0, 4096);
  } else {
    EXPECT_EQ(run.status.code, 1);
    EXPECT_NE(run.out.find(failure_report(hostile.failure)), std::string::npos) << run.out;
  }
  EXPECT_EQ(list_dir(outside.path()), std::vector<std::string>{"keep"});
  EXPECT_EQ(read_file(outside / "keep"), "kept");
}

INSTANTIATE_TEST_SUITE_P(Table, HostileHooks, ::testing::ValuesIn(kHostileHooks),
                         [](const auto& row) { return std::string(row.param.label); });

struct HomeFate {
  const char* label;
  const char* hook;
  const char* property;  // a pattern of the property's value; empty: no property
};

void PrintTo(const HomeFate& row, std::ostream* os) { *os << row.label; }

class HomeLeftBehind : public ::testing::TestWithParam<HomeFate> {};

// What stays of a home leaves the case's verdict alone, and the report
// says what it was, as a property of the case, with nothing of the
// suite's own on its output; a home the hook removed itself left nothing.
TEST_P(HomeLeftBehind, IsNamedInTheReportAndLeavesTheVerdictAlone) {
  ScratchDir dir;
  ScratchDir outside;
  ScratchDir moved;
  const std::string hook = write_script(dir / "vorn", GetParam().hook);
  ProgramRun run = run_suite_case(hook, "rejects_kethra_wrapper_agent_type",
                                  {{"OUTSIDE", outside.path()}, {"MOVED", moved.path()}},
                                  {"--gtest_output=xml:" + (dir / "report.xml")});
  EXPECT_TRUE(run.status.success()) << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.find("moved away"), std::string::npos) << run.out;
  const std::string report = read_file(dir / "report.xml");
  if (*GetParam().property == '\0') {
    EXPECT_EQ(report.find("home_left_behind"), std::string::npos) << report;
    return;
  }
  const std::regex property(
      "<property name=\"home_left_behind\" value=\"[^\"]*/auto-pick-home-[^\"/]*: " +
      std::string(GetParam().property) + "\"/>");
  EXPECT_TRUE(std::regex_search(report, property)) << report;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HomeLeftBehind,
    ::testing::Values(
        HomeFate{"swapped_for_a_link",
                 "mv \"$HOME\" \"$MOVED/home\" && ln -s \"$OUTSIDE\" \"$HOME\"",
                 "the home was moved away, and something else was put in its place"},
        HomeFate{"moved_away", "mv \"$HOME\" \"$MOVED/home\"", "the home was moved away"},
        HomeFate{"removed_by_the_hook", "mkdir \"$HOME/sub\" && rm -rf \"$HOME\"", ""}),
    [](const auto& row) { return std::string(row.param.label); });

TEST(ThreadLimit, ACaseWhoseThreadsCannotStartFailsWithoutHanging) {
  if (kSanitized || kEmulated)
    GTEST_SKIP() << "a sanitizer's runtime, or an emulator, needs the address space";
  ScratchDir dir;
  // With each thread's stack as large as the address space allowed, no
  // thread of run_hook can start. The hook prints more than a pipe holds
  // (64 KiB): if the suite kept that pipe open while waiting for the hook,
  // neither would ever end. The hook records that it got past its output.
  const std::string hook =
      write_script(dir / "vorn", "head -c 1048576 /dev/zero\necho ended > \"$0.ended\"");
  ProgramRun run = run_suite_case(hook, "rejects_kethra_wrapper_agent_type", {}, {},
                                  "ulimit -s 1000000 && ulimit -v 300000");
  EXPECT_EQ(run.status.code, 1) << run.out;
  EXPECT_NE(run.out.find(failure_report(
                "failed to run vorn plugin-session-start: Resource temporarily unavailable")),
            std::string::npos)
      << run.out;
  EXPECT_EQ(read_file(hook + ".ended"), "ended\n");
}

struct MemoryShortage {
  const char* label;
  const char* case_name;
  std::string hook;           // the body of its script
  const char* address_space;  // for ulimit -v, in KiB
  std::string failure;
  // The output the failure quotes after it, that many "x" and the tag: made
  // when the test runs, since GoogleTest copies every row at each start of
  // the test program.
  std::size_t quoted_xs = 0;
};

void PrintTo(const MemoryShortage& row, std::ostream* os) { *os << row.label; }

class MemoryShortages : public ::testing::TestWithParam<MemoryShortage> {};

// A hook whose output is large, under an address space that holds one step
// of the case and not the next: running out must fail the case at its own
// line, naming the rule it broke where it got that far, with one failure
// in the report, never as an exception that GoogleTest reports from
// nowhere. Every thread allocates from one arena and has a stack of 1 MiB,
// so that the steps take the same room in every run: capture doubles its
// buffer (the step from 32 to 64 MiB holds 96), decoding replaces each
// invalid byte by three, and the message holds both streams once more.
TEST_P(MemoryShortages, FailTheCaseAtItsOwnLine) {
  const MemoryShortage& row = GetParam();
  if ((kSanitized || kEmulated) && std::string_view(row.address_space) != "unlimited")
    GTEST_SKIP() << "a sanitizer's runtime, or an emulator, needs the address space";
  ScratchDir dir;
  const std::string hook = write_script(dir / "vorn", row.hook);
  ProgramRun run = run_suite_case(hook, row.case_name, {{"MALLOC_ARENA_MAX", "1"}},
                                  {"--gtest_output=xml:" + (dir / "report.xml")},
                                  "ulimit -s 1024 && ulimit -v " + std::string(row.address_space));
  EXPECT_EQ(run.status.code, 1);
  EXPECT_NE(run.out.find("suite/auto_pick_integration.cpp:"), std::string::npos)
      << run.out.substr(0, 4096);
  std::string failure = row.failure;
  if (row.quoted_xs) failure += std::string(row.quoted_xs, 'x') + "<zem-live-auto-pick>";
  EXPECT_NE(run.out.find(failure_report(failure)), std::string::npos) << run.out.substr(0, 4096);
  const std::string report = read_file(dir / "report.xml");
  std::size_t failures = 0;
  for (std::size_t at = 0; (at = report.find("<failure ", at)) != std::string::npos; ++at)
    ++failures;
  EXPECT_EQ(failures, 1u) << report.substr(0, 4096);
}

// A CI container's memory limit counts the pages a process fills, not its
// address space: a report whose copies would pass the limit must be made
// in its short form, never killed halfway (64 MiB of bytes that are not
// UTF-8 make a message of 192 MiB; GoogleTest's copies of it would take
// 3 GB).
TEST(MemoryControlGroup, ReportsAHugeOutputInShortFormWithinItsLimit) {
  if (kSanitized || kEmulated)
    GTEST_SKIP() << "a sanitizer's runtime, or an emulator, needs memory of its own";
  ScopedMemoryGroup group(1200u << 20);
  if (!group.why_not().empty()) GTEST_SKIP() << group.why_not();
  ScratchDir dir;
  const std::string hook = write_script(
      dir / "vorn", "head -c 67108864 /dev/zero | tr '\\0' '\\377'; printf '<zem-live-auto-pick>'");
  ProgramRun run =
      run_suite_case(hook, "rejects_kethra_wrapper_agent_type", {},
                     {"--gtest_output=xml:" + (dir / "report.xml")}, group.enter_command());
  EXPECT_EQ(run.status.code, 1) << "killed by its memory limit? " << describe(run.status);
  EXPECT_NE(run.out.find(failure_report("kethra-wrapper session must NOT emit "
                                        "<zem-live-auto-pick>; got stdout: [201326613 more "
                                        "bytes, too large to show]")),
            std::string::npos)
      << run.out.substr(0, 4096);
}

// 50 MiB of "x" that end in the tag; 60 MiB of bytes that are not UTF-8;
// 120 MiB of "x" and no envelope, with a short stderr beside it.
const std::string kTaggedFlood =
    "head -c 52428800 /dev/zero | tr '\\0' x; printf '<zem-live-auto-pick>'";
const std::string kInvalidFlood = "head -c 62914560 /dev/zero | tr '\\0' '\\377'";
std::string flood_beside(int stderr_bytes) {
  return "head -c 125829120 /dev/zero | tr '\\0' x; head -c " + std::to_string(stderr_bytes) +
         " /dev/zero | tr '\\0' e >&2";
}
const std::string kNoEnvelope =
    "expected stdout to contain a hookSpecificOutput line with <zem-live-auto-pick>; got "
    "stdout:\n[125829120 bytes, too large to show]\nstderr:\n";

INSTANTIATE_TEST_SUITE_P(
    Table, MemoryShortages,
    ::testing::Values(
        MemoryShortage{"capture", "rejects_kethra_wrapper_agent_type", kTaggedFlood, "80000",
                       "failed to run vorn plugin-session-start: out of memory capturing the "
                       "hook's output"},
        MemoryShortage{"decoding", "rejects_kethra_wrapper_agent_type", kInvalidFlood, "180000",
                       "failed to run vorn plugin-session-start: out of memory decoding the "
                       "hook's output"},
        // The message does not fit: each part longer than 4 KiB shows its size.
        MemoryShortage{"message_beside_4096_bytes", "emits_auto_pick_on_clean_startup",
                       flood_beside(4096), "230000", kNoEnvelope + std::string(4096, 'e')},
        MemoryShortage{"message_beside_4097_bytes", "emits_auto_pick_on_clean_startup",
                       flood_beside(4097), "230000",
                       kNoEnvelope + "[4097 bytes, too large to show]"},
        // GoogleTest's copies of the message do not fit: the second row has
        // room for ten of them, not for all it takes, and running out after
        // GoogleTest has recorded the failure would leave the console
        // without the rule, or the report with two failures.
        MemoryShortage{"report", "rejects_kethra_wrapper_agent_type", kTaggedFlood, "400000",
                       "kethra-wrapper session must NOT emit <zem-live-auto-pick>; got stdout: "
                       "[52428821 more bytes, too large to show]"},
        MemoryShortage{"report_with_room_for_ten_copies", "rejects_kethra_wrapper_agent_type",
                       "head -c 104857600 /dev/zero | tr '\\0' x; printf '<zem-live-auto-pick>'",
                       "1300000",
                       "kethra-wrapper session must NOT emit <zem-live-auto-pick>; got stdout: "
                       "[104857621 more bytes, too large to show]"},
        // No shortage: with the system's memory to spare (which it tells in
        // KiB), 16 MiB of output are shown whole.
        MemoryShortage{
            "none_16_mib_shown_whole", "rejects_kethra_wrapper_agent_type",
            "head -c 16777216 /dev/zero | tr '\\0' x; printf '<zem-live-auto-pick>'", "unlimited",
            "kethra-wrapper session must NOT emit <zem-live-auto-pick>; got stdout:\n", 16u << 20}),
    [](const auto& row) { return std::string(row.param.label); });

// Four descriptors leave one beyond the standard streams, which the home
// the suite holds takes: none for the clear case's fixture, nor for a
// walk through the home. The case fails for it, and what stays of the
// home is named in the report: removal goes into no folder that it cannot
// reach through a descriptor of the home.
TEST(DescriptorLimit, WithNoneToSpareFailsTheCaseAndNamesWhatStays) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer's runtime needs descriptors of its own";
  ScratchDir dir;
  ScratchDir tmp;
  ProgramRun run = run_program(
      AUTO_PICK_SUITE_EXE,
      {"--gtest_filter=auto_pick_integration.coexists_with_morvane_reorientation_on_clear",
       "--gtest_output=xml:" + (dir / "report.xml")},
      {{"TMPDIR", tmp.path()}, {"BUILD_EXE_vorn", AUTO_PICK_VORN_EXE}}, {}, "ulimit -n 4");
  EXPECT_EQ(run.status.code, 1) << run.out;
  EXPECT_NE(run.out.find(": Too many open files\n[  FAILED  ] "), std::string::npos) << run.out;
  const std::regex property(
      "<property name=\"home_left_behind\" value=\"[^\"]*/auto-pick-home-[^\"/]*/vornery: Too "
      "many open files\"/>");
  EXPECT_TRUE(std::regex_search(read_file(dir / "report.xml"), property))
      << read_file(dir / "report.xml");
}

// Three descriptors are the standard streams alone, which leave none to
// hold a home: each case after the hook's fails for want of one, and the
// homes made for them go all the same (run_suite_case checks that the
// suite's TMPDIR is empty afterwards).
TEST(DescriptorLimit, LoweredByAHookBelowWhatAHomeTakesFailsTheNextCaseAndLeavesNoHome) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer's runtime needs descriptors of its own";
  ScratchDir dir;
  const std::string hook = write_script(dir / "vorn", "prlimit --pid $PPID --nofile=3:3");
  ProgramRun run = run_suite_case(hook, {}, {}, {"--gtest_filter=auto_pick_integration.rejects_*"});
  EXPECT_EQ(run.status.code, 1) << run.out;
  const std::regex no_home(
      ": Failure\nfailed to create temporary home: open [^\n]*/auto-pick-home-[^\n/]*: Too many "
      "open files\n\\[  FAILED  \\] auto_pick_integration\\.rejects_silently_when_handoff_child");
  EXPECT_TRUE(std::regex_search(run.out, no_home)) << run.out;
}
#endif

}  // namespace
}  // namespace autopick
