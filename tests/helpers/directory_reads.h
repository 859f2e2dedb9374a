#pragma once

#include <cstddef>

namespace autopick::testing_support {

// How many directory entries this thread has read with readdir so far. The
// test program's own readdir stands in front of the C library's to count
// them, so that a test can tell a removal that lists each directory once
// from one that lists it again and again.
std::size_t entries_read_on_this_thread();

}  // namespace autopick::testing_support
