// A suite of synthetic cases, run by the registry tests to show how the
// runner reports each way a case can end.

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

#include "suite/support/case_failure.h"
#include "suite/support/case_registry.h"

namespace {

using autopick::CaseDescriptor;

void passes() {}

void fails() { autopick::fail("probe failure\nsecond line"); }

void throws() { throw std::runtime_error("probe error"); }

CaseDescriptor probe_case(const char* name, void (*entry)()) {
  return autopick::integration_case(name, "tests/suite/registry_probe.cc", 1, entry);
}

const std::array kCases = [] {
  std::array cases{
      probe_case("passes", passes),          probe_case("fails", fails),
      probe_case("throws", throws),          probe_case("ignored", fails),
      probe_case("expected_to_fail", fails), probe_case("unexpectedly_passes", passes),
  };
  cases[3].ignored = true;
  cases[3].ignore_message = "not today";
  cases[4].expected_to_fail = true;
  cases[5].expected_to_fail = true;
  return cases;
}();

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  autopick::register_cases(kCases);
  return RUN_ALL_TESTS();
}
