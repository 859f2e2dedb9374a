/*
 * Wraps GoogleTest's default console printer so that each failure it prints has CTest's markers
 * broken, while every other event passes through unchanged. keep_ctest_markers_off_console takes
 * the printer out of GoogleTest's listener list and appends a wrapper that owns it, so the console
 * still has a single printer. A failure with no marker goes to the printer as it is. A failure
 * with a marker is rebuilt, and if that copy runs out of memory, the printer gets only the first
 * line and the size of the rest.
 */
#include "suite/support/console_printer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "suite/text/ctest_markers.h"

namespace autopick {
namespace {

using testing::TestPartResult;

// The failure as the console shows it.
TestPartResult shown(const TestPartResult& result) {
  // TestPartResult keeps its own copy of the message, so the temporary string from
  // without_ctest_markers only needs to live until the end of this statement.
  return {result.type(), result.file_name(), result.line_number(),
          without_ctest_markers(result.message()).c_str()};
}

// The failure's first line, its rule, with the size of the rest: what the
// case reports when its whole message does not fit in memory.
TestPartResult shown_short(const TestPartResult& result) {
  const std::string_view message = result.message();
  // find returns npos when there is no newline, so min makes the rule the whole message. For
  // example, a 10-byte message with its newline at index 4 keeps 4 bytes and adds " [6 more bytes,
  // too large to show]".
  const std::size_t rule = std::min(message.find('\n'), message.size());
  std::string shorter = without_ctest_markers(message.substr(0, rule));
  shorter.append(" [").append(std::to_string(message.size() - rule));
  shorter.append(" more bytes, too large to show]");
  return {result.type(), result.file_name(), result.line_number(), shorter.c_str()};
}

// Hands every event to GoogleTest's printer, each failure as shown().
// OnTestDisabled, which GoogleTest 1.12 added and the older GoogleTest a
// parent may bring lacks, tells of tests named DISABLED_, which no case
// is; it is not passed on.
class ConsolePrinter final : public testing::TestEventListener {
 public:
  explicit ConsolePrinter(std::unique_ptr<testing::TestEventListener> printer)
      : printer_(std::move(printer)) {}

  void OnTestPartResult(const TestPartResult& result) override {
    // A message without a marker is passed on untouched, so the usual case makes no copy.
    if (!holds_ctest_marker(result.message())) return printer_->OnTestPartResult(result);
    // A bad_alloc thrown while copying the whole message, or by the printer, falls back to the
    // short form, which copies only the first line.
    try {
      printer_->OnTestPartResult(shown(result));
    } catch (const std::bad_alloc&) {
      printer_->OnTestPartResult(shown_short(result));
    }
  }

  // Each of the remaining events is forwarded unchanged to the same method of the wrapped printer.
  void OnTestProgramStart(const testing::UnitTest& test) override {
    printer_->OnTestProgramStart(test);
  }
  void OnTestIterationStart(const testing::UnitTest& test, int iteration) override {
    printer_->OnTestIterationStart(test, iteration);
  }
  void OnEnvironmentsSetUpStart(const testing::UnitTest& test) override {
    printer_->OnEnvironmentsSetUpStart(test);
  }
  void OnEnvironmentsSetUpEnd(const testing::UnitTest& test) override {
    printer_->OnEnvironmentsSetUpEnd(test);
  }
  void OnTestSuiteStart(const testing::TestSuite& suite) override {
    printer_->OnTestSuiteStart(suite);
  }
#ifndef GTEST_REMOVE_LEGACY_TEST_CASEAPI_
  // The legacy per-test-case events are forwarded under the same condition that lets GoogleTest
  // declare them.
  void OnTestCaseStart(const testing::TestCase& suite) override {
    printer_->OnTestCaseStart(suite);
  }
#endif
  void OnTestStart(const testing::TestInfo& test) override { printer_->OnTestStart(test); }
  void OnTestEnd(const testing::TestInfo& test) override { printer_->OnTestEnd(test); }
  void OnTestSuiteEnd(const testing::TestSuite& suite) override { printer_->OnTestSuiteEnd(suite); }
#ifndef GTEST_REMOVE_LEGACY_TEST_CASEAPI_
  void OnTestCaseEnd(const testing::TestCase& suite) override { printer_->OnTestCaseEnd(suite); }
#endif
  void OnEnvironmentsTearDownStart(const testing::UnitTest& test) override {
    printer_->OnEnvironmentsTearDownStart(test);
  }
  void OnEnvironmentsTearDownEnd(const testing::UnitTest& test) override {
    printer_->OnEnvironmentsTearDownEnd(test);
  }
  void OnTestIterationEnd(const testing::UnitTest& test, int iteration) override {
    printer_->OnTestIterationEnd(test, iteration);
  }
  void OnTestProgramEnd(const testing::UnitTest& test) override {
    printer_->OnTestProgramEnd(test);
  }

 private:
  // Owns the default printer once it has been released from GoogleTest's list.
  std::unique_ptr<testing::TestEventListener> printer_;
};

}  // namespace

void keep_ctest_markers_off_console() {
  testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
  testing::TestEventListener* const printer = listeners.default_result_printer();
  // When GoogleTest has no default printer (it returns null once that printer has been released),
  // nothing is wrapped.
  if (printer == nullptr) return;
  // The unique_ptr takes the printer that Release hands over, so the printer is freed if
  // make_unique throws. Append then takes ownership of the wrapper.
  auto wrapped = std::make_unique<ConsolePrinter>(
      std::unique_ptr<testing::TestEventListener>(listeners.Release(printer)));
  listeners.Append(wrapped.release());
}

}  // namespace autopick
