#pragma once

#include <span>

#include "suite/support/case_registry.h"

namespace autopick {

// The suite's four cases, in ascending order of name. Exposed so that the
// project's own tests and benchmarks can run the real case functions in
// process.
std::span<const CaseDescriptor> suite_cases();

}  // namespace autopick
