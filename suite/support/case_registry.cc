#include "suite/support/case_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "suite/platform/filesystem.h"
#include "suite/platform/memory_limit.h"
#include "suite/platform/shell.h"
#include "suite/platform/standard_streams.h"
#include "suite/support/case_failure.h"
#include "suite/support/case_transcript.h"
#include "suite/support/console_printer.h"
#include "suite/support/reproduce_script.h"
#include "suite/text/lossy_utf8.h"
#include "suite/text/report_text.h"

namespace autopick {
namespace {

// Turns a case's message into the text GoogleTest reports, with every byte
// of it shown. Only the suite's own texts can hold a byte that is not
// UTF-8 (a path, a variable); the hook's output is decoded before it is
// quoted.
void as_reported(std::string& message) { message = as_report_text(std::move(message)); }

// How much memory, in sizes of a failure's message, GoogleTest takes on its
// way to the report: about ten copies (its assertion helper, the message
// stream, the stored result with its summary, the printer), and a peak of
// thirteen messages' worth, measured with a message of 100 MiB; two more
// where the console printer breaks CTest's markers in a copy of its own.
constexpr std::size_t kGoogleTestCopies = 16;

// Whether memory for that many copies can be had now. Under a memory
// control group (a CI container's limit) the copies must fit in what the
// group leaves, which counts the pages they will fill; address space alone
// would let the kernel kill the suite halfway through its report. The
// probe is never written, so it costs address space for a moment and no
// pages. It goes through a volatile pointer: a compiler may take an
// allocation that nothing uses for one that succeeded (clang does).
bool room_for_copies(std::size_t size) {
  if (size > std::numeric_limits<std::size_t>::max() / kGoogleTestCopies) return false;
  const std::size_t bytes = size * kGoogleTestCopies;
  if (const std::optional<std::uint64_t> available = memory_available();
      available && bytes > *available)
    return false;
  static void* volatile probe;
  probe = ::operator new(bytes, std::nothrow);
  if (probe == nullptr) return false;
  ::operator delete(probe);
  return true;
}

int failures_recorded() {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  return test == nullptr ? 0 : test->result()->total_part_count();
}

// Hands a case's failure to GoogleTest; the message is ours alone by then,
// the hook's output freed with the case. When GoogleTest's copies would
// not fit in memory, the message's first line (its rule) is reported with
// the size of the rest; a report that ran out after GoogleTest recorded
// the failure is not made again, so that the case holds one failure.
void report_failure(CaseFailure& failure) {
  const char* file = failure.where().file_name();
  const int line = static_cast<int>(failure.where().line());
  std::string message = failure.release_message();
  const std::size_t size = message.size();
  const std::size_t rule = std::min(message.find('\n'), size);
  std::string shorter = message.substr(0, rule);
  const int recorded = failures_recorded();
  try {
    as_reported(message);
    if (!room_for_copies(message.size())) throw std::bad_alloc();
    GTEST_MESSAGE_AT_(file, line, message.c_str(), testing::TestPartResult::kNonFatalFailure);
  } catch (const std::bad_alloc&) {
    if (failures_recorded() != recorded) return;
    message = std::string();  // gives the output's memory back
    as_reported(shorter);
    shorter.append(" [").append(std::to_string(size - rule));
    shorter.append(" more bytes, too large to show]");
    GTEST_MESSAGE_AT_(file, line, shorter.c_str(), testing::TestPartResult::kNonFatalFailure);
  }
}

// A failing case's report says how to run its hook again by hand. The
// report goes without it when memory or the working directory fail us.
void record_reproduce(const CaseDescriptor& descriptor, const CaseTranscript& transcript) {
  if (!has_posix_shell()) return;
  try {
    const std::optional<std::string> script = reproduce_script(
        std::string(kSuiteName) + "." + descriptor.name, transcript, current_directory());
    if (script) testing::Test::RecordProperty(kReproduce, *script);
  } catch (const std::exception&) {
  }
}

class RegisteredCase : public testing::Test {
 public:
  explicit RegisteredCase(const CaseDescriptor& descriptor) : descriptor_(descriptor) {}
  void TestBody() override { run_case(descriptor_); }

 private:
  const CaseDescriptor& descriptor_;
};

}  // namespace

void run_case(const CaseDescriptor& descriptor) {
  if (descriptor.ignored) {
    GTEST_SKIP() << (descriptor.ignore_message ? descriptor.ignore_message : "");
  }
  TranscriptScope transcript;
  try {
    descriptor.entry();
  } catch (CaseFailure& failure) {
    if (descriptor.expected_to_fail) return;
    record_reproduce(descriptor, transcript.transcript());
    report_failure(failure);
    return;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "case " << descriptor.name << " threw: " << as_report_text(e.what());
    return;
  } catch (...) {
    ADD_FAILURE() << "case " << descriptor.name << " threw an unknown exception";
    return;
  }
  if (descriptor.expected_to_fail)
    ADD_FAILURE() << "case " << descriptor.name << " was expected to fail, but returned normally";
}

void register_cases(std::span<const CaseDescriptor> cases) {
  // A report quotes the hook's output; it reaches the reader byte for byte,
  // with no "\r" put before each "\n" on Windows.
  use_binary_standard_streams();
  keep_ctest_markers_off_console();
  for (const CaseDescriptor& descriptor : cases) {
    testing::RegisterTest(
        kSuiteName, descriptor.name, nullptr, nullptr, descriptor.source_file,
        static_cast<int>(descriptor.start_line),
        [&descriptor]() -> testing::Test* { return new RegisteredCase(descriptor); });
  }
}

}  // namespace autopick
