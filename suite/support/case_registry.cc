#include "suite/support/case_registry.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>

#include "suite/support/case_failure.h"
#include "suite/platform/standard_streams.h"

namespace autopick {
namespace {

// GoogleTest takes a failure message as a C string, and would drop all of
// the hook's output after its first NUL; each NUL is shown as "\0" instead.
std::string with_visible_nuls(const std::string& message) {
  std::string shown;
  shown.reserve(message.size());
  for (char c : message) {
    if (c == '\0')
      shown += "\\0";
    else
      shown += c;
  }
  return shown;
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
  } catch (const CaseFailure& failure) {
    if (!descriptor.expected_to_fail)
      ADD_FAILURE_AT(failure.where().file_name(), static_cast<int>(failure.where().line()))
          << with_visible_nuls(failure.message());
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
