// The test programs' allocation counter: the steady-frame tests trust it to see every kind
// of operator new, so a form it missed would let an allocating frame pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "tests/support/alloc_counter.h"

namespace {

struct alignas(64) Wide {
  unsigned char bytes[64];
};

// Keeps the compiler from dropping a new and delete pair it can see through.
template <class T>
T* Escape(T* p) {
  asm volatile("" : : "g"(p) : "memory");
  return p;
}

TEST(AllocCounter, CountsEveryFormOfNew) {
  {
    CountAllocations count;
    delete Escape(new int(1));
    EXPECT_EQ(count.Count(), 1u) << "plain";
  }
  {
    CountAllocations count;
    delete[] Escape(new int[4]);
    EXPECT_EQ(count.Count(), 1u) << "array";
  }
  {
    CountAllocations count;
    delete Escape(new (std::nothrow) int(2));
    delete[] Escape(new (std::nothrow) int[3]);
    EXPECT_EQ(count.Count(), 2u) << "nothrow";
  }
  {
    CountAllocations count;
    Wide* one = Escape(new Wide);
    Wide* some = Escape(new Wide[3]);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(one) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(some) % 64, 0u);
    delete one;
    delete[] some;
    Wide* quiet = Escape(new (std::nothrow) Wide);
    ASSERT_NE(quiet, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(quiet) % 64, 0u);
    delete quiet;
    EXPECT_EQ(count.Count(), 3u) << "aligned";
  }
  {
    CountAllocations count;
    std::vector<std::string> names(3, std::string(100, 'x'));
    auto shared = std::make_shared<int>(5);
    EXPECT_GE(count.Count(), 5u) << "library containers go through operator new too";
  }
}

TEST(AllocCounter, SeesNothingWhenNothingIsAllocated) {
  std::vector<int> values(100, 1);
  CountAllocations count;
  int sum = 0;
  for (int v : values) sum += v;
  values.clear();
  EXPECT_EQ(sum, 100);
  EXPECT_EQ(count.Count(), 0u);
}

}  // namespace
