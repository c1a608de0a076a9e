#pragma once
// Counts every operator new of the test program, so a test can show that a steady frame
// allocates nothing.
#include <cstddef>

namespace navtest {
size_t AllocationsSoFar();
}  // namespace navtest
