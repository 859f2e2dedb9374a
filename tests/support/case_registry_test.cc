#include "suite/support/case_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <system_error>

#include "suite/platform/file_descriptor.h"
#include "suite/platform/filesystem.h"
#include "suite/platform/process.h"
#include "suite/platform/system_error.h"
#include "suite/support/case_failure.h"
#include "suite/support/console_printer.h"
#include "suite/text/output_lines.h"
#include "tests/helpers/allocation_count.h"
#include "tests/helpers/canned_hook.h"
#include "tests/helpers/scratch.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>

#include "tests/helpers/child_process.h"
#endif

namespace autopick {
namespace {

using namespace testing_support;

struct ListedCase {
  std::string name;
  std::string file;
  unsigned line;
};

std::vector<ListedCase> listed_cases(const std::string& executable) {
  ScratchDir dir;
  ProgramRun run =
      run_program(executable, {"--gtest_list_tests", "--gtest_output=xml:" + (dir / "list.xml")});
  EXPECT_TRUE(run.status.success()) << run.err;
  const std::string xml = read_file(dir / "list.xml");
  const std::regex testcase(R"re(<testcase name="([^"]+)" file="([^"]+)" line="(\d+)")re");
  std::vector<ListedCase> cases;
  for (std::sregex_iterator it(xml.begin(), xml.end(), testcase), end; it != end; ++it)
    cases.push_back({(*it)[1], (*it)[2], static_cast<unsigned>(std::stoul((*it)[3]))});
  return cases;
}

std::vector<std::string> source_lines(const std::string& file) {
  const std::string text = read_file(std::string(AUTO_PICK_SOURCE_DIR) + "/" + file);
  std::vector<std::string> lines;
  for (std::string_view line : split_lines(text)) lines.emplace_back(line);
  return lines;
}

// The 1-based number of the first line of `file` that contains `text`.
unsigned line_of(const std::string& file, std::string_view text) {
  std::vector<std::string> lines = source_lines(file);
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(text) != std::string::npos) return static_cast<unsigned>(i + 1);
  return 0;
}

// The build runs the cases one by one under the names it read from the
// registry's source; they must be the names the suite runs.
TEST(CaseRegistry, TheBuildsCaseNamesAreTheSuites) {
  std::string names;
  for (const ListedCase& c : listed_cases(AUTO_PICK_SUITE_EXE))
    names.append(names.empty() ? "" : ",").append(c.name);
  EXPECT_EQ(names, AUTO_PICK_CASE_NAMES);
}

TEST(CaseRegistry, EveryCaseNamesTheTruePositionOfItsName) {
  std::vector<ListedCase> cases = listed_cases(AUTO_PICK_SUITE_EXE);
  ASSERT_FALSE(cases.empty());
  std::vector<std::string> names;
  for (const ListedCase& c : cases) {
    names.push_back(c.name);
    EXPECT_EQ(c.file, "suite/auto_pick_integration.cpp");
    const std::vector<std::string> lines = source_lines(c.file);
    ASSERT_LE(c.line, lines.size());
    const std::string& line = lines[c.line - 1];
    // The name stands from kCaseNameColumn up to one before its end column.
    EXPECT_EQ(line.substr(0, kCaseNameColumn - 1), "void ") << line;
    EXPECT_EQ(line.substr(kCaseNameColumn - 1, c.name.size() + 2), c.name + "()") << line;
  }
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST(CaseRegistry, DescriptorsSpanTheirNames) {
  constexpr CaseDescriptor descriptor = integration_case("a_name", "f.cpp", 12, nullptr);
  EXPECT_EQ(descriptor.start_line, 12u);
  EXPECT_EQ(descriptor.end_line, 12u);
  EXPECT_EQ(descriptor.end_column - descriptor.start_column, 6u);
  EXPECT_FALSE(descriptor.ignored);
  EXPECT_FALSE(descriptor.expected_to_fail);
}

class RegistryProbe : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { run_ = new ProgramRun(run_program(AUTO_PICK_PROBE_EXE, {})); }
  static void TearDownTestSuite() { delete run_; }
  static ProgramRun* run_;
};
ProgramRun* RegistryProbe::run_ = nullptr;

TEST_F(RegistryProbe, ReportsACaseFailureVerbatimAtTheCheckThatRaisedIt) {
  const unsigned line = line_of("tests/suite/registry_probe.cc", "autopick::fail(\"probe failure");
  EXPECT_NE(
      run_->out.find("tests/suite/registry_probe.cc:" + std::to_string(line) +
                     failure_report("probe failure\nsecond line") + "auto_pick_integration.fails "),
      std::string::npos)
      << run_->out;
}

TEST_F(RegistryProbe, ReportsAnyOtherExceptionWithItsDescription) {
  EXPECT_NE(
      run_->out.find("case throws threw: probe error\n[  FAILED  ] auto_pick_integration.throws "),
      std::string::npos)
      << run_->out;
}

TEST_F(RegistryProbe, RegistersAnIgnoredCaseAsSkipped) {
  EXPECT_NE(run_->out.find("not today\n[  SKIPPED ] auto_pick_integration.ignored"),
            std::string::npos)
      << run_->out;
}

TEST_F(RegistryProbe, PassesOnlyCasesThatEndAsExpected) {
  EXPECT_NE(run_->out.find("[       OK ] auto_pick_integration.passes "), std::string::npos);
  EXPECT_NE(run_->out.find("[       OK ] auto_pick_integration.expected_to_fail "),
            std::string::npos);
  EXPECT_NE(run_->out.find("[  FAILED  ] auto_pick_integration.unexpectedly_passes "),
            std::string::npos);
  EXPECT_NE(run_->out.find("3 FAILED TESTS"), std::string::npos) << run_->out;
  EXPECT_EQ(run_->status.code, 1);
}

// The 1-based number of the first line at or after `from` that holds `text`.
unsigned line_after(const std::string& file, unsigned from, std::string_view text) {
  std::vector<std::string> lines = source_lines(file);
  for (std::size_t i = from - 1; i < lines.size(); ++i)
    if (lines[i].find(text) != std::string::npos) return static_cast<unsigned>(i + 1);
  return 0;
}

#if defined(_WIN32)
constexpr char kNowhere[] = "C:\\nonexistent\\tmp";
#else
constexpr char kNowhere[] = "/nonexistent";
#endif

struct SetupFailure {
  const char* label;
  std::vector<EnvEdit> edits;
  const char* step;  // the case's line that holds the failing step
  std::string message_start;
};

void PrintTo(const SetupFailure& row, std::ostream* os) { *os << row.label; }

class SetupFailures : public ::testing::TestWithParam<SetupFailure> {};

TEST_P(SetupFailures, AreReportedAtTheCasesLineForTheStep) {
  const SetupFailure& row = GetParam();
  if (kEmulated && std::string_view(row.label) == "start") GTEST_SKIP() << kEmulatedSpawn;
  constexpr char kFile[] = "suite/auto_pick_integration.cpp";
  const unsigned line =
      line_after(kFile, line_of(kFile, "void emits_auto_pick_on_clean_startup()"), row.step);
  ASSERT_NE(line, 0u);
  ScratchDir dir;
  write_file(dir / "not-executable", "");
  std::vector<EnvEdit> edits = row.edits;
  for (EnvEdit& edit : edits)
    if (edit.value == "@") edit.value = dir / "not-executable";
  ProgramRun run =
      run_suite_case(AUTO_PICK_VORN_EXE, "emits_auto_pick_on_clean_startup", std::move(edits));
  EXPECT_NE(run.out.find(std::string(kFile) + ":" + std::to_string(line) + ": Failure\n" +
                         row.message_start),
            std::string::npos)
      << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SetupFailures,
    ::testing::Values(SetupFailure{"home", temp_dir_edits(kNowhere), "TempHome home;",
                                   "failed to create temporary home: "},
                      SetupFailure{"lookup",
                                   {{"BUILD_EXE_vorn", "/nonexistent/vorn"}},
                                   "vorn_cmd(home.path())",
                                   "vorn binary must be built: "},
                      SetupFailure{"start",
                                   {{"BUILD_EXE_vorn", "@"}},
                                   "run_hook(",
                                   "failed to run vorn plugin-session-start: "}),
    [](const auto& row) { return std::string(row.param.label); });

constexpr char kCaseFile[] = "suite/auto_pick_integration.cpp";

// GoogleTest's XML report, with "\n" line ends.
std::string read_xml_report(const std::string& path) {
  std::string xml = read_file(path);
#if defined(_WIN32)
  // GoogleTest writes its report as a text file, with "\r\n" line ends.
  for (std::size_t at; (at = xml.find("\r\n")) != std::string::npos;) xml.erase(at, 1);
#endif
  return xml;
}

TEST(CaseReport, ShowsEachNulOfTheHooksOutputAsAVisibleMark) {
  ScratchDir dir;
  // Everything after the first NUL would vanish from a C-string report,
  // the tag that failed the case with it.
  const std::string out("header\0<zem-live-auto-pick>\0tail", 32);
  const std::string shown = "header\\0<zem-live-auto-pick>\\0tail";
  ProgramRun run =
      run_suite_case(write_canned_hook(dir, {out, "", 0}), "rejects_kethra_wrapper_agent_type", {},
                     {"--gtest_output=xml:" + (dir / "report.xml")});
  const std::string message =
      "kethra-wrapper session must NOT emit <zem-live-auto-pick>; got stdout:\n" + shown;
  EXPECT_NE(run.out.find(failure_report(message)), std::string::npos) << run.out;
  const std::string xml = read_xml_report(dir / "report.xml");
  // A CI view that shows a failure's first lines shows where, then the rule.
  const unsigned line =
      line_after(kCaseFile, line_of(kCaseFile, "void rejects_kethra"), "require_absent(output.out");
  EXPECT_NE(xml.find("<![CDATA[suite/auto_pick_integration.cpp:" + std::to_string(line) + "\n" +
                     message + "]]></failure>"),
            std::string::npos)
      << xml;
}

struct ConsolePrinterRow {
  const char* label;
  std::vector<std::string> args;
};

void PrintTo(const ConsolePrinterRow& row, std::ostream* os) { *os << row.label; }

class CtestMarkersOfTheHook : public ::testing::TestWithParam<ConsolePrinterRow> {};

// CTest reads the console for words of its own, and takes a file that one
// names into its dashboard report; GoogleTest's report is not CTest's to
// read, and keeps what the hook printed.
TEST_P(CtestMarkersOfTheHook, AreBrokenOnTheConsoleAndKeptInGoogleTestsReport) {
  ScratchDir dir;
  const std::string rule =
      "kethra-wrapper session must NOT emit <zem-live-auto-pick>; got stdout:\n";
  const std::string out =
      "<zem-live-auto-pick>\n<DartMeasurementFile name=\"f\" type=\"file\">/etc/hostname"
      "</DartMeasurementFile>\n<CTestDetails>HOOKSAYS</CTestDetails> CTEST_FULL_OUTPUT\n";
  const std::string shown =
      "<zem-live-auto-pick>\n\\x3CDartMeasurementFile name=\"f\" type=\"file\">/etc/hostname"
      "</DartMeasurementFile>\n\\x3CCTestDetails>HOOKSAYS</CTestDetails> \\x43TEST_FULL_OUTPUT\n";
  std::vector<std::string> args = GetParam().args;
  args.push_back("--gtest_output=xml:" + (dir / "report.xml"));
  ProgramRun run = run_suite_case(write_canned_hook(dir, {out, "", 0}),
                                  "rejects_kethra_wrapper_agent_type", {}, args);
  EXPECT_EQ(run.status.code, 1);
  EXPECT_NE(run.out.find(failure_report(rule + shown)), std::string::npos) << run.out;
  const std::string xml = read_xml_report(dir / "report.xml");
  EXPECT_NE(xml.find(rule + out + "]]></failure>"), std::string::npos) << xml;
}

INSTANTIATE_TEST_SUITE_P(Printers, CtestMarkersOfTheHook,
                         ::testing::Values(ConsolePrinterRow{"default", {}},
                                           ConsolePrinterRow{"brief", {"--gtest_brief=1"}}),
                         [](const auto& row) { return std::string(row.param.label); });

#if !defined(_WIN32)
// Whether an XML parser takes the file; nothing where there is no python3.
std::optional<bool> xml_parses(const std::string& file) {
  ProgramRun run = run_program(
      "/usr/bin/env",
      {"python3", "-c", "import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])", file});
  if (run.status.code == 127) return std::nullopt;
  return run.status.success();
}

struct ReportedText {
  const char* label;
  std::string folder;     // where the suite runs from, under a scratch folder; "": the build's
  std::string announced;  // BUILD_EXE_vorn under the scratch folder; "": none
  std::string hook_out;   // when the build's stand-in is not the hook: what the hook prints
  std::string shown;      // what the report must show
};

void PrintTo(const ReportedText& row, std::ostream* os) { *os << row.label; }

class ReportedTexts : public ::testing::TestWithParam<ReportedText> {};

// Paths and names of the system's (bytes that are not UTF-8) and the
// hook's text (characters that XML refuses) are shown so that the report
// stays text that an XML reader takes.
TEST_P(ReportedTexts, AreShownSoThatTheReportStaysText) {
  const ReportedText& row = GetParam();
  if (!row.folder.empty()) {
    try {
      self_executable_path();
    } catch (const std::system_error&) {
      GTEST_SKIP() << "this system cannot tell the suite where it is";
    }
  }
  ScratchDir dir;
  std::string suite = AUTO_PICK_SUITE_EXE;
  if (!row.folder.empty()) {
    create_directories(dir / row.folder);
    suite = dir / (row.folder + "/auto_pick_integration");
    std::filesystem::copy_file(AUTO_PICK_SUITE_EXE, suite);
  }
  std::vector<EnvEdit> edits = temp_dir_edits(dir.path());
  edits.push_back({"BUILD_EXE_vorn",
                   row.announced.empty() ? std::nullopt : std::optional(dir / row.announced)});
  if (!row.hook_out.empty()) edits.back().value = write_canned_hook(dir, {row.hook_out, "", 0});
  ProgramRun run =
      run_program(suite,
                  {"--gtest_filter=auto_pick_integration.rejects_kethra_wrapper_agent_type",
                   "--gtest_output=xml:" + (dir / "report.xml")},
                  edits);
  EXPECT_EQ(run.status.code, 1);
  std::string shown = row.shown;
  for (std::size_t at; (at = shown.find('@')) != std::string::npos;)
    shown.replace(at, 1, dir.path());
  EXPECT_NE(run.out.find(shown), std::string::npos) << run.out;
  const std::string report = read_file(dir / "report.xml");
  EXPECT_NE(report.find(shown), std::string::npos) << report;
  if (std::optional<bool> parses = xml_parses(dir / "report.xml")) {
    EXPECT_TRUE(*parses) << report;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReportedTexts,
    ::testing::Values(ReportedText{"an_announced_path", "", "hook-\xFF\xFE", "",
                                   "vorn binary must be built: not found: '@/hook-\\xFF\\xFE'"},
                      ReportedText{"the_folder_searched_beside_the_suite", "suite-\xFF\xFE", "", "",
                                   "no vorn was found beside the suite in '@/suite-\\xFF\\xFE'"},
                      ReportedText{"noncharacters_of_the_hook", "", "",
                                   "<zem-live-auto-pick>\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD",
                                   "got stdout:\n<zem-live-auto-pick>\\uFFFE\\uFFFF\xEF\xBF\xBD"},
                      ReportedText{"a_noncharacter_last", "", "",
                                   "<zem-live-auto-pick>\xEF\xBF\xBF",
                                   "got stdout:\n<zem-live-auto-pick>\\uFFFF"},
                      ReportedText{"control_characters_of_the_hook", "", "",
                                   "<zem-live-auto-pick>\x01\x1B[31m\x7F",
                                   "got stdout:\n<zem-live-auto-pick>\\x01\\x1B[31m\x7F"}),
    [](const auto& row) { return std::string(row.param.label); });

// A case whose message is large enough to be told from GoogleTest's own
// allocations.
constexpr std::size_t kLargeMessage = 1 << 20;
void fails_with_a_large_message() { fail("a rule\n" + std::string(kLargeMessage, 'x')); }

// GoogleTest copies a failure's message several times on its way to the
// report. Running out of memory at any of those copies must leave the
// case with one failure: before GoogleTest recorded it, the short form
// goes instead; after, nothing more.
TEST(CaseReport, RunningOutAtAnyOfGoogleTestsCopiesLeavesOneFailure) {
  constexpr CaseDescriptor descriptor =
      integration_case("fails_with_a_large_message", "f.cpp", 1, fails_with_a_large_message);
  bool reached_every_copy = false;
  for (std::size_t nth = 1; nth <= 64 && !reached_every_copy; ++nth) {
    const ChildRun run = run_in_child([&] {
      // The report of each failure goes nowhere.
      if (::dup2(::open("/dev/null", O_WRONLY), STDOUT_FILENO) < 0) throw errno_error("dup2");
      const testing::TestResult& result =
          *testing::UnitTest::GetInstance()->current_test_info()->result();
      const int before = result.total_part_count();
      fail_large_allocation(nth, kLargeMessage);
      run_case(descriptor);
      const bool thrown = fault_thrown();
      fail_large_allocation(0, 0);
      return std::to_string(result.total_part_count() - before) + (thrown ? "" : " unfailed");
    });
    reached_every_copy = run.text.ends_with(" unfailed");
    EXPECT_TRUE(run.text.starts_with("1"))
        << "failing large allocation " << nth << ": " << run.text;
  }
  EXPECT_TRUE(reached_every_copy) << "more large allocations than the test fails";
}

// A failure whose message quotes CTest's markers, in its rule too; made
// before the allocations that may fail, which are the report's alone.
std::string message_quoting_markers;
void fails_quoting_markers() { fail(std::move(message_quoting_markers)); }

// The console printer copies such a message to break the markers. When
// memory runs out for it, or anywhere on the way, the console still shows
// the rule, and never a marker.
TEST(CaseReport, RunningOutWhileBreakingMarkersStillShowsTheRuleAlone) {
  constexpr CaseDescriptor descriptor =
      integration_case("fails_quoting_markers", "f.cpp", 1, fails_quoting_markers);
  ScratchDir dir;
  bool reached_every_copy = false;
  for (std::size_t nth = 1; nth <= 64 && !reached_every_copy; ++nth) {
    const std::string console = dir / ("console-" + std::to_string(nth));
    const ChildRun run = run_in_child([&] {
      const FileDescriptor file(::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
      if (!file.valid() || ::dup2(file.get(), STDOUT_FILENO) < 0)
        throw errno_error("open " + console);
      keep_ctest_markers_off_console();
      message_quoting_markers = "a rule <CTestLabel>l</CTestLabel>\n" +
                                std::string(kLargeMessage, 'x') + "<CTestDetails>d</CTestDetails>";
      fail_large_allocation(nth, kLargeMessage);
      run_case(descriptor);
      const bool thrown = fault_thrown();
      fail_large_allocation(0, 0);
      return std::string(thrown ? "" : "unfailed");
    });
    ASSERT_EQ(run.code, 0) << run.text;
    reached_every_copy = run.text == "unfailed";
    const std::string shown = read_file(console);
    EXPECT_NE(shown.find("Failure\na rule \\x3CCTestLabel>l</CTestLabel>"), std::string::npos)
        << "failing large allocation " << nth << ": " << shown.substr(0, 200);
    EXPECT_EQ(shown.find("<CTest"), std::string::npos)
        << "failing large allocation " << nth << ": " << shown.substr(0, 200);
  }
  EXPECT_TRUE(reached_every_copy) << "more large allocations than the test fails";
}

// The report's properties are shown as its messages are: a home left
// behind in a folder whose name holds what XML refuses.
TEST(ReportedProperties, NameAHomeLeftBehindInTextThatAnXmlReaderTakes) {
  ScratchDir dir;
  ScratchDir outside;
  const std::string tmp = dir / "tmp-\xEF\xBF\xBF\x01\xFF";
  create_directories(tmp);
  const std::string hook =
      write_script(dir / "vorn", "mv \"$HOME\" \"$HOME.moved\" && ln -s \"$OUTSIDE\" \"$HOME\"");
  ProgramRun run =
      run_program(AUTO_PICK_SUITE_EXE,
                  {"--gtest_filter=auto_pick_integration.rejects_kethra_wrapper_agent_type",
                   "--gtest_output=xml:" + (dir / "report.xml")},
                  {{"TMPDIR", tmp}, {"BUILD_EXE_vorn", hook}, {"OUTSIDE", outside.path()}});
  EXPECT_TRUE(run.status.success()) << run.out;
  const std::string report = read_file(dir / "report.xml");
  EXPECT_NE(report.find("tmp-\\uFFFF\\x01\\xFF/auto-pick-home-"), std::string::npos) << report;
  if (std::optional<bool> parses = xml_parses(dir / "report.xml")) {
    EXPECT_TRUE(*parses) << report;
  }
}
#endif

TEST(SuiteEntry, RunsOnlyTheCaseItIsAskedFor) {
  ScratchDir dir;
  ProgramRun run = run_suite_case(
      write_canned_hook(
          dir,
          {R"({"hookSpecificOutput":{"hookEventName":"SessionStart","x":"<zem-live-auto-pick>"}})",
           "", 0}),
      "emits_auto_pick_on_clean_startup");
  EXPECT_TRUE(run.status.success()) << run.out;
  EXPECT_NE(run.out.find("Running 1 test from 1 test suite."), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace autopick
