#pragma once
// The scene's ids: object id -> object, in one flat table (open addressing, linear probing,
// removal by shifting the run back). A large world lists about 100,000 ids while it loads;
// a node per id cost an allocation each and rehashing as the map grew. The table only grows,
// so giving and taking back ids at play's pace allocates nothing.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/scene_object.h"

namespace engine {

class IdTable {
 public:
  host::SceneObject* Find(host::ObjectId id) const;
  bool Contains(host::ObjectId id) const { return Find(id) != nullptr; }
  // Lists the id for the object unless it is listed already; whether it was put in.
  bool Insert(host::ObjectId id, host::SceneObject* object);
  // Lists the id for the object, in place of any object listed under it.
  void Assign(host::ObjectId id, host::SceneObject* object);
  void Erase(host::ObjectId id);
  size_t Size() const { return size_; }

 private:
  struct Slot {
    host::ObjectId id = 0;
    host::SceneObject* object = nullptr;  // null: a free slot
  };
  size_t Home(host::ObjectId id) const {
    // Fibonacci hashing: consecutive ids (the runtime counter's) spread over the table.
    return static_cast<size_t>((static_cast<uint64_t>(id) * 0x9e3779b97f4a7c15ull) >> shift_);
  }
  // The slot holding the id, or the free slot where it would go.
  size_t SlotOf(host::ObjectId id) const;
  void Grow();

  std::vector<Slot> slots_;
  size_t size_ = 0;
  int shift_ = 64;
};

}  // namespace engine
