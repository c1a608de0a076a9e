#pragma once
// Counts heap allocations made by this test program while a scope is open, so a test can
// check that a steady frame of a component allocates nothing.
#include <cstddef>

namespace fxtest {

size_t AllocationsSoFar();

class CountAllocations {
 public:
  CountAllocations() : start_(AllocationsSoFar()) {}
  size_t Count() const { return AllocationsSoFar() - start_; }

 private:
  size_t start_;
};

}  // namespace fxtest
