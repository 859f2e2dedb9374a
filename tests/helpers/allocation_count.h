#pragma once

#include <cstddef>

namespace autopick::testing_support {

// How many times this thread has called operator new so far. The test
// program replaces the global operator new and delete to count them.
std::size_t allocations_on_this_thread();

// How many bytes those calls asked for, in all.
std::size_t bytes_allocated_on_this_thread();

// Makes the `nth` call of this thread's operator new (the throwing form)
// that asks for at least `size` bytes throw std::bad_alloc, once; 0 calls
// it off. Whether it has thrown yet, by fault_thrown().
void fail_large_allocation(std::size_t nth, std::size_t size);
bool fault_thrown();

}  // namespace autopick::testing_support
