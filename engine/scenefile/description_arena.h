#pragma once
// Memory for a scene file's descriptions. They are made in the order the file is read and let
// go in about the same order as they are built, so they are cut from blocks of 64 KB in turn,
// and a block is given back as soon as the last piece cut from it goes: a world's hundreds of
// thousands of descriptions cost no heap call each, and what is built no longer holds memory.
// Internal to engine/scenefile.
#include <cstddef>
#include <cstdint>
#include <new>

namespace engine::scenefile {

class DescriptionArena {
 public:
  DescriptionArena() = default;
  DescriptionArena(const DescriptionArena&) = delete;
  DescriptionArena& operator=(const DescriptionArena&) = delete;
  ~DescriptionArena() { Release(current_); }

  void* Allocate(size_t bytes, size_t align) {
    if (bytes > kLargest || align > alignof(std::max_align_t)) return ::operator new(bytes, std::align_val_t(align));
    uintptr_t at = (reinterpret_cast<uintptr_t>(at_) + (align - 1)) & ~(uintptr_t{align} - 1);
    if (!current_ || at + bytes > reinterpret_cast<uintptr_t>(current_) + kBlock) {
      Begin();
      at = (reinterpret_cast<uintptr_t>(at_) + (align - 1)) & ~(uintptr_t{align} - 1);
    }
    at_ = reinterpret_cast<char*>(at + bytes);
    ++current_->live;
    return reinterpret_cast<void*>(at);
  }

  // Blocks taken from the heap and not yet given back.
  size_t BlocksHeld() const { return held_; }

  void Deallocate(void* p, size_t bytes, size_t align) {
    if (bytes > kLargest || align > alignof(std::max_align_t)) {
      ::operator delete(p, std::align_val_t(align));
      return;
    }
    Block* b = reinterpret_cast<Block*>(reinterpret_cast<uintptr_t>(p) & ~(uintptr_t{kBlock} - 1));
    if (--b->live > 0) return;
    if (b == current_) at_ = reinterpret_cast<char*>(b + 1);  // empty again: cut from its start
    else Release(b);
  }

 private:
  static constexpr size_t kBlock = 64 * 1024;
  static constexpr size_t kLargest = kBlock / 8;  // larger pieces go to the heap
  struct alignas(std::max_align_t) Block {
    size_t live = 0;  // pieces cut from the block and not yet given back
  };

  void Begin() {
    Block* old = current_;
    void* memory = ::operator new(kBlock, std::align_val_t(kBlock));
    ++held_;
    current_ = new (memory) Block;
    at_ = reinterpret_cast<char*>(current_ + 1);
    if (old && old->live == 0) Release(old);
  }
  void Release(Block* b) {
    if (!b) return;
    ::operator delete(static_cast<void*>(b), std::align_val_t(kBlock));
    --held_;
  }

  Block* current_ = nullptr;
  char* at_ = nullptr;
  size_t held_ = 0;
};

// A standard allocator over an arena, for the descriptions' vectors and shared lists.
template <class T>
class DescriptionAllocator {
 public:
  using value_type = T;
  explicit DescriptionAllocator(DescriptionArena& arena) : arena_(&arena) {}
  template <class U>
  DescriptionAllocator(const DescriptionAllocator<U>& o) : arena_(o.arena_) {}
  T* allocate(size_t n) { return static_cast<T*>(arena_->Allocate(n * sizeof(T), alignof(T))); }
  void deallocate(T* p, size_t n) { arena_->Deallocate(p, n * sizeof(T), alignof(T)); }
  template <class U>
  bool operator==(const DescriptionAllocator<U>& o) const {
    return arena_ == o.arena_;
  }
  template <class U>
  bool operator!=(const DescriptionAllocator<U>& o) const {
    return arena_ != o.arena_;
  }
  DescriptionArena& arena() const { return *arena_; }

 private:
  template <class U>
  friend class DescriptionAllocator;
  DescriptionArena* arena_;
};

}  // namespace engine::scenefile
