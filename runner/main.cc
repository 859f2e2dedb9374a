// Runs one case of the suite as its CTest test: refuses a hook that its
// build did not finish, names a suite that is not built, gives the case a
// GoogleTest report of its own, keeps the case's time limit and ends what
// the case started when it runs out, and, for a failing case, saves the
// script that runs its hook again and says how to run it. The suite's own
// output passes through untouched; what this adds is each a line of its
// own, and the exit status is the case's verdict.

#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runner/case_report.h"
#include "runner/hook_freshness.h"
#include "runner/report_names.h"
#include "runner/runner_rules.h"
#include "suite/platform/environment.h"
#include "suite/platform/exit_status.h"
#include "suite/platform/filesystem.h"
#include "suite/platform/paths.h"
#include "suite/platform/plain_files.h"
#include "suite/platform/process.h"
#include "suite/platform/supervised_process.h"

namespace autopick {
namespace {

constexpr char kUsage[] =
    "usage: auto_pick_integration_case --test NAME --case NAME --suite PATH\n"
    "         [--build-suite COMMAND] [--timeout SECONDS] [--set-env NAME=VALUE]...\n"
    "         [--hook PATH --began PATH --finished PATH --sources PATH --build-hook COMMAND]\n"
    "         -- COMMAND...\n";

// Without a limit of its own the case still ends: after as long as ctest
// gives a test by default, unless ctest ends it first.
constexpr long kDefaultLimitSeconds = 1500;
// What a clock of any system can add to now.
constexpr long kLongestLimitSeconds = 1'000'000;

struct Options {
  std::string test;
  std::string case_name;
  std::string suite;
  std::string build_suite;
  std::optional<long> timeout;
  std::optional<HookRecords> hook;
  std::string build_hook;
  std::vector<std::string> env_settings;  // each NAME=VALUE, for the suite
  std::vector<std::string> command;
};

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

long seconds_of(const std::string& text) {
  std::size_t used = 0;
  long seconds = 0;
  try {
    seconds = std::stol(text, &used);
  } catch (const std::exception&) {
  }
  if (used != text.size() || seconds <= 0 || seconds > kLongestLimitSeconds)
    throw UsageError("--timeout takes whole seconds above 0, up to " +
                     std::to_string(kLongestLimitSeconds));
  return seconds;
}

Options parse(int argc, char** argv) {
  Options options;
  HookRecords hook;
  for (int at = 1; at < argc; ++at) {
    const std::string_view word = argv[at];
    if (word == "--") {
      options.command.assign(argv + at + 1, argv + argc);
      break;
    }
    if (at + 1 == argc) throw UsageError(std::string(word) + " needs a value");
    const std::string value = argv[++at];
    if (word == "--test")
      options.test = value;
    else if (word == "--case")
      options.case_name = value;
    else if (word == "--suite")
      options.suite = value;
    else if (word == "--build-suite")
      options.build_suite = value;
    else if (word == "--timeout")
      options.timeout = seconds_of(value);
    else if (word == "--hook")
      hook.hook = value;
    else if (word == "--began")
      hook.began = value;
    else if (word == "--finished")
      hook.finished = value;
    else if (word == "--sources")
      hook.sources = value;
    else if (word == "--build-hook")
      options.build_hook = value;
    else if (word == "--set-env" && value.find('=') != std::string::npos)
      options.env_settings.push_back(value);
    else
      throw UsageError("unknown option " + std::string(word));
  }
  if (options.test.empty() || options.case_name.empty() || options.suite.empty() ||
      options.command.empty())
    throw UsageError("--test, --case, --suite and a command are needed");
  if (!hook.hook.empty()) options.hook = hook;
  return options;
}

// One line of the runner's own, on the stream the suite's summary is on.
void say(const Options& options, std::string_view text) {
  const std::string line = options.test + ": " + std::string(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

std::string hook_named(const Options& options) {
  if (options.hook) return options.hook->hook;
  if (std::optional<std::string> announced = get_env("BUILD_EXE_vorn")) return *announced;
  return "the vorn beside the suite";
}

std::string sh_quoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

// The report the case writes: the one the run asked for, named for this
// test, or one of the runner's own beside the test's other files, which
// goes when the run is done with it.
struct CaseReportFile {
  CaseReportFile(ReportFile report, bool own) : file(std::move(report)), ours(own) {}
  ~CaseReportFile() {
    if (!ours) return;
    try {
      remove_file_if_present(file.path);
    } catch (const std::exception&) {
    }
  }
  CaseReportFile(const CaseReportFile&) = delete;
  CaseReportFile& operator=(const CaseReportFile&) = delete;

  ReportFile file;
  bool ours;
};

void choose_report(std::optional<CaseReportFile>& report, const Options& options,
                   const std::string& own_name) {
  const std::optional<std::string> setting = get_env("GTEST_OUTPUT");
  if (setting) {
    if (std::optional<ReportFile> file = report_of_test(*setting, options.test)) {
      report.emplace(std::move(*file), false);
      return;
    }
  }
  // The runner's own, where none was asked for, or one of a format
  // GoogleTest does not write (and would only warn of). Named for this run
  // as well: two runs of one build's tests at once must not read each
  // other's.
  report.emplace(ReportFile{"xml", join_path(current_directory(),
                                             own_name + "." + std::to_string(current_process_id()) +
                                                 ".report.xml")},
                 true);
}

// Waits for the suite within the case's limit. Without a limit of its own,
// a run that takes long says so now and then, so that the output ctest
// keeps when it ends the case at its own limit names what was waited for.
std::optional<ExitStatus> wait_within_limit(SupervisedProcess& suite, const Options& options) {
  using std::chrono::seconds;
  if (options.timeout) return suite.wait_for(seconds(*options.timeout));
  long waited = 0;
  for (long next = 2;; next = std::min(next * 2, kDefaultLimitSeconds)) {
    if (std::optional<ExitStatus> status = suite.wait_for(seconds(next - waited))) return status;
    waited = next;
    if (waited >= kDefaultLimitSeconds) return std::nullopt;
    say(options, "vorn plugin-session-start (" + hook_named(options) + ") has not finished after " +
                     std::to_string(waited) +
                     " s, or a process it left holds its output open; the case ends at ctest's "
                     "time limit (ctest --timeout, or the TIMEOUT of "
                     "auto_pick_integration_add_tests), or after " +
                     std::to_string(kDefaultLimitSeconds) + " s");
  }
}

int run(const Options& options) {
  if (options.hook) {
    if (std::optional<std::string> reason = stale_hook_reason(*options.hook, options.build_hook)) {
      say(options, *reason);
      return 1;
    }
  }
  if (!modification_time(options.suite)) {
    std::string missing = std::string(kRuleSuiteMissing) + ": " + options.suite + " is not there";
    if (!options.build_suite.empty()) missing += "; build it: " + options.build_suite;
    say(options, missing);
    return 1;
  }

  const std::string own_name = file_safe_name(options.test);
  const std::string script = join_path(current_directory(), own_name + ".reproduce.sh");
  remove_file_if_present(script);  // a script of an earlier run no longer holds
  std::optional<CaseReportFile> report;
  choose_report(report, options, own_name);
  if (report) {
    remove_file_if_present(report->file.path);
    set_env("GTEST_OUTPUT", report->file.format + ":" + report->file.path);
  }

  // The hook and its launcher come here rather than through ctest's
  // environment settings, a list in which a path holding "[" would take the
  // settings after it along.
  for (const std::string& setting : options.env_settings) {
    const std::size_t equals = setting.find('=');
    set_env(setting.substr(0, equals), setting.substr(equals + 1));
  }
  SupervisedProcess suite(options.command, environment_entries());
  const std::optional<ExitStatus> status = wait_within_limit(suite, options);
  if (!status) {
    suite.end_tree();
    const std::string limit = options.timeout
                                  ? std::to_string(*options.timeout) +
                                        " s (the TIMEOUT of auto_pick_integration_add_tests)"
                                  : std::to_string(kDefaultLimitSeconds) +
                                        " s (the runner's own, as the cases were given no TIMEOUT)";
    say(options, std::string(kRuleOutOfTime) + ": the suite had not ended after " + limit +
                     ": vorn plugin-session-start (" + hook_named(options) +
                     ") had not finished, or a process it left held its output open; the suite "
                     "and every process still below it were ended");
    return 1;
  }

  bool failed = !status->success();
  if (status->kind == ExitStatus::Kind::signaled || (failed && status->code != 1))
    say(options, std::string(kRuleSuiteEnded) + " " + describe(*status));
  std::optional<CaseReport> found;
  if (report) {
    CaseReportReader reader(report->file.format, options.case_name);
    const bool present = read_file_in_chunks(report->file.path, Links::kNotFollowed,
                                             [&](std::string_view chunk) { reader.take(chunk); });
    found = reader.result();
    if (!failed && (!found || !found->ran)) {
      say(options, std::string(kRuleNoCaseRan) + " to its end: its report " + report->file.path +
                       (present ? " shows no run of " : " is missing, so it shows no run of ") +
                       options.case_name);
      failed = true;
    }
  }
  if (failed && found && found->reproduce) {
    try {
      write_new_file(script, *found->reproduce);
      say(options, "to run its hook again as the case ran it:\nsh " + sh_quoted(script));
    } catch (const std::exception& e) {
      say(options,
          std::string("the script that runs its hook again could not be saved: ") + e.what());
    }
  }
  return failed ? 1 : 0;
}

}  // namespace
}  // namespace autopick

int main(int argc, char** argv) {
  autopick::Options options;
  try {
    options = autopick::parse(argc, argv);
  } catch (const autopick::UsageError& e) {
    std::fprintf(stderr, "auto_pick_integration_case: %s\n%s", e.what(), autopick::kUsage);
    return 2;
  }
  try {
    return autopick::run(options);
  } catch (const std::exception& e) {
    autopick::say(options, std::string(autopick::kRuleRunnerFailed) + ": " + e.what());
    return 1;
  }
}
