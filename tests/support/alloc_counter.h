#pragma once
// Counts every heap allocation a test program makes through operator new (all its forms),
// so a test can show that a steady frame allocates nothing:
//
//   CountAllocations count;
//   for (int i = 0; i < 10; ++i) w.Step();
//   EXPECT_EQ(count.Count(), 0u);
//
// The counting operator new and delete come with alloc_counter.cpp, which is linked into
// every test program; counting costs one relaxed atomic add per allocation.
#include <cstddef>

// Allocations made by this program since it started, on every thread.
size_t AllocationsSoFar();

// The allocations made since this object was made.
class CountAllocations {
 public:
  CountAllocations() : start_(AllocationsSoFar()) {}
  size_t Count() const { return AllocationsSoFar() - start_; }

 private:
  size_t start_;
};
