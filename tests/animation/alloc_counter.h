#pragma once
// Counts every operator new of the test program, so a test can show that a steady frame
// allocates nothing.
#include <cstddef>

namespace animtest {
size_t AllocationsSoFar();
}  // namespace animtest
