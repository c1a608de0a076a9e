#include "engine/core/object_storage.h"

#include <new>
#include <vector>

namespace engine::object_storage {

namespace {

constexpr std::size_t kGrain = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
// Beyond this a thing is rare and big enough to be its own neighbour: the heap serves it.
constexpr std::size_t kLargest = 1024;
// A page: things made in a row still share pages, and the heap can put a block in a hole the
// load left (larger blocks would each take fresh memory: 8 MB more at the peak of a
// 32 x 32 world's load with 64 KB blocks, 5 MB with these).
constexpr std::size_t kBlock = 4 * 1024;

struct FreeSlot {
  FreeSlot* next;
};

struct SizeClass {
  FreeSlot* free = nullptr;  // the last given back comes out first, still warm
  char* next = nullptr;      // what is left of the newest block
  char* end = nullptr;
};

struct Storage {
  SizeClass classes[kLargest / kGrain];
  std::vector<void*> blocks;  // every block stays reachable, for leak checkers
};

Storage& TheStorage() {
  static Storage* storage = new Storage();  // outlives every static that holds objects
  return *storage;
}

std::size_t SlotSize(std::size_t size) { return (size + kGrain - 1) / kGrain * kGrain; }

}  // namespace

void* Take(std::size_t size) {
  if (size == 0) size = 1;
  if (kFromHeap || size > kLargest) return ::operator new(size);
  Storage& s = TheStorage();
  const std::size_t slot = SlotSize(size);
  SizeClass& c = s.classes[slot / kGrain - 1];
  if (FreeSlot* f = c.free) {
    c.free = f->next;
    return f;
  }
  if (static_cast<std::size_t>(c.end - c.next) < slot) {
    char* block = static_cast<char*>(::operator new(kBlock));
    s.blocks.push_back(block);
    c.next = block;
    c.end = block + kBlock / slot * slot;
  }
  void* p = c.next;
  c.next += slot;
  return p;
}

void Give(void* p, std::size_t size) noexcept {
  if (!p) return;
  if (size == 0) size = 1;
  if (kFromHeap || size > kLargest) {
    ::operator delete(p);
    return;
  }
  SizeClass& c = TheStorage().classes[SlotSize(size) / kGrain - 1];
  auto* f = static_cast<FreeSlot*>(p);
  f->next = c.free;
  c.free = f;
}

}  // namespace engine::object_storage
