/*
 * Replaces the global operator new and delete with wrappers over malloc and free that count each
 * allocation, and can make one throwing allocation fail. All state is thread_local, so each thread
 * sees only its own counts and its own armed fault: fail_large_allocation arms it, allocate counts
 * it down, and fault_thrown reports whether it fired.
 */
#include "tests/helpers/allocation_count.h"

#include <cstdlib>
#include <new>

namespace {
thread_local std::size_t allocations = 0;
thread_local std::size_t bytes = 0;
thread_local std::size_t fail_in = 0;  // large allocations until the fault; 0: none
thread_local std::size_t large = 0;
thread_local bool thrown = false;

void count(std::size_t size) {
  ++allocations;
  bytes += size;
}

void* allocate(std::size_t size) {
  count(size);
  // The call is counted before the fault, so the failing call still shows in the totals. After
  // fail_large_allocation(2, 4096), the first request of 4096 bytes or more takes fail_in to 1,
  // and the second takes it to 0 and throws; fail_in then stays 0, so no later call fails.
  if (fail_in != 0 && size >= large && --fail_in == 0) {
    thrown = true;
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
}  // namespace

// Every form that pairs with the plain delete is replaced, so that a
// sanitizer sees malloc paired with free.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  count(size);
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept {
  return operator new(size, nothrow);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace autopick::testing_support {

std::size_t allocations_on_this_thread() { return allocations; }

std::size_t bytes_allocated_on_this_thread() { return bytes; }

void fail_large_allocation(std::size_t nth, std::size_t size) {
  fail_in = nth;
  large = size;
  thrown = false;
}

bool fault_thrown() { return thrown; }

}  // namespace autopick::testing_support
