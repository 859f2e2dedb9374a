#pragma once

#include <cstddef>

namespace autopick::testing_support {

// How many times this thread has called operator new so far. The test
// program replaces the global operator new and delete to count them.
std::size_t allocations_on_this_thread();

// How many bytes those calls asked for, in all.
std::size_t bytes_allocated_on_this_thread();

}  // namespace autopick::testing_support
