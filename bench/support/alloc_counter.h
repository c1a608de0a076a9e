#pragma once
// Counts every heap allocation a program makes through operator new, in all its forms, so
// a benchmark or test can show that a steady frame allocates nothing:
//
//   const uint64_t before = alloc_count::AllocationsSoFar();
//   ... frames ...
//   if (alloc_count::AllocationsSoFar() != before) state.SkipWithError("a frame allocated");
//
// This header DEFINES the program's replacement operator new and delete, so it goes into
// exactly one source file of a program: each bench/*.cpp is a whole program and includes
// it itself; the test programs get it through tests/support/alloc_counter.cpp.
//
// Every form (plain, array, nothrow, aligned, sized) takes its memory from the C allocator
// and every delete gives it back with free(), so a pointer from any of them may go to any
// delete and memory checkers see malloc and free in pairs. Counting costs one relaxed
// atomic add per allocation.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace alloc_count {

inline std::atomic<uint64_t> allocations{0};

// Allocations made by this program since it started, on every thread.
inline uint64_t AllocationsSoFar() { return allocations.load(std::memory_order_relaxed); }

// The C allocator, counted, for libraries that take an allocator of their own (Bullet):
// null when there is no room.
inline void* CountedAlloc(std::size_t size) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
inline void CountedFree(void* p) noexcept { std::free(p); }

inline void* TryAllocate(std::size_t size) noexcept { return std::malloc(size ? size : 1); }

inline void* TryAllocateAligned(std::size_t size, std::align_val_t align) noexcept {
  // posix_memalign wants a power of two of at least a pointer's size; an aligned new always
  // asks for a power of two, possibly a smaller one.
  std::size_t alignment = static_cast<std::size_t>(align);
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  void* p = nullptr;
  return posix_memalign(&p, alignment, size ? size : 1) == 0 ? p : nullptr;
}

// One counted allocation that must succeed: as the standard operator new, asks the
// new-handler for room until there is some, and throws std::bad_alloc when there is none.
template <class Try>
void* Allocate(Try attempt) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  for (;;) {
    if (void* p = attempt()) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

// The nothrow forms: the same, with a null pointer in place of the exception.
template <class Try>
void* AllocateOrNull(Try attempt) noexcept {
  try {
    return Allocate(attempt);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace alloc_count

// Kept out of line: once inlined into a caller in the same file, GCC no longer sees that
// the malloc inside pairs with the free inside the matching delete, and warns about a
// mismatch that is not there.
#define ALLOC_COUNT_REPLACEMENT [[gnu::noinline]]

ALLOC_COUNT_REPLACEMENT void* operator new(std::size_t size) {
  return alloc_count::Allocate([&] { return alloc_count::TryAllocate(size); });
}
ALLOC_COUNT_REPLACEMENT void* operator new[](std::size_t size) {
  return alloc_count::Allocate([&] { return alloc_count::TryAllocate(size); });
}
ALLOC_COUNT_REPLACEMENT void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return alloc_count::AllocateOrNull([&] { return alloc_count::TryAllocate(size); });
}
ALLOC_COUNT_REPLACEMENT void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return alloc_count::AllocateOrNull([&] { return alloc_count::TryAllocate(size); });
}
ALLOC_COUNT_REPLACEMENT void* operator new(std::size_t size, std::align_val_t align) {
  return alloc_count::Allocate([&] { return alloc_count::TryAllocateAligned(size, align); });
}
ALLOC_COUNT_REPLACEMENT void* operator new[](std::size_t size, std::align_val_t align) {
  return alloc_count::Allocate([&] { return alloc_count::TryAllocateAligned(size, align); });
}
ALLOC_COUNT_REPLACEMENT void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return alloc_count::AllocateOrNull([&] { return alloc_count::TryAllocateAligned(size, align); });
}
ALLOC_COUNT_REPLACEMENT void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return alloc_count::AllocateOrNull([&] { return alloc_count::TryAllocateAligned(size, align); });
}

ALLOC_COUNT_REPLACEMENT void operator delete(void* p) noexcept { std::free(p); }
ALLOC_COUNT_REPLACEMENT void operator delete[](void* p) noexcept { std::free(p); }
ALLOC_COUNT_REPLACEMENT void operator delete(void* p, std::size_t) noexcept { std::free(p); }
ALLOC_COUNT_REPLACEMENT void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
ALLOC_COUNT_REPLACEMENT void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
ALLOC_COUNT_REPLACEMENT void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
ALLOC_COUNT_REPLACEMENT void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
ALLOC_COUNT_REPLACEMENT void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
ALLOC_COUNT_REPLACEMENT void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
ALLOC_COUNT_REPLACEMENT void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
ALLOC_COUNT_REPLACEMENT void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
ALLOC_COUNT_REPLACEMENT void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

#undef ALLOC_COUNT_REPLACEMENT
