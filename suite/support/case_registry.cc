#include "suite/support/case_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <new>
#include <string>

#include "suite/platform/standard_streams.h"
#include "suite/support/case_failure.h"

namespace autopick {
namespace {

constexpr std::string_view kLead = "Failed\n";

// Turns a case's message into the text GoogleTest reports, where it
// stands: "Failed" on a line of its own first, as ADD_FAILURE writes, and
// each NUL shown as "\0", since GoogleTest takes a message as a C string
// and would drop all of the hook's output after its first NUL.
void as_reported(std::string& message) {
  const auto nuls = static_cast<std::size_t>(std::count(message.begin(), message.end(), '\0'));
  std::size_t from = message.size();
  message.resize(message.size() + nuls + kLead.size());
  for (std::size_t to = message.size(); from > 0;) {
    const char c = message[--from];
    message[--to] = c == '\0' ? '0' : c;
    if (c == '\0') message[--to] = '\\';
  }
  message.replace(0, kLead.size(), kLead);
}

// Hands a case's failure to GoogleTest, which keeps copies of its own; the
// message is ours alone by then, the hook's output freed with the case.
// When those copies do not fit in memory, the message's first line (its
// rule) is reported with the size of the rest.
void report_failure(CaseFailure& failure) {
  const char* file = failure.where().file_name();
  const int line = static_cast<int>(failure.where().line());
  std::string message = failure.release_message();
  const std::size_t size = message.size();
  const std::size_t rule = std::min(message.find('\n'), size);
  try {
    as_reported(message);
    GTEST_MESSAGE_AT_(file, line, message.c_str(), testing::TestPartResult::kNonFatalFailure);
  } catch (const std::bad_alloc&) {
    const std::size_t at = message.starts_with(kLead) ? kLead.size() : 0;
    message.erase(at + rule);
    message.erase(0, at);
    message.shrink_to_fit();  // gives the output's memory back
    message.insert(0, kLead);
    message.append(" [").append(std::to_string(size - rule));
    message.append(" more bytes, too large to show]");
    GTEST_MESSAGE_AT_(file, line, message.c_str(), testing::TestPartResult::kNonFatalFailure);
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
  try {
    descriptor.entry();
  } catch (CaseFailure& failure) {
    if (!descriptor.expected_to_fail) report_failure(failure);
    return;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "case " << descriptor.name << " threw: " << e.what();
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
  for (const CaseDescriptor& descriptor : cases) {
    testing::RegisterTest(
        kSuiteName, descriptor.name, nullptr, nullptr, descriptor.source_file,
        static_cast<int>(descriptor.start_line),
        [&descriptor]() -> testing::Test* { return new RegisteredCase(descriptor); });
  }
}

}  // namespace autopick
