#pragma once
// Where a scene's objects live, and what removed objects leave behind for the next copies:
// the objects themselves, renewed as freshly made ones, and their components' storage per
// type. Copies made and destroyed at play's pace (stones, dig effects) then allocate nothing
// once warm. Objects are made in blocks of storage: a world of 100,000 objects takes a few
// hundred allocations for them instead of one each, and they lie side by side in the order
// they were made, which the walks over a freshly loaded world follow. Nothing here outlives
// the scene, and nothing reused can be told from a new one: an object is renewed field by
// field to a new object's state, a component is constructed anew.
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "host/reflect.h"
#include "host/scene_object.h"

namespace engine {

class SpareObjects {
 public:
  // Kept at most, of objects and of each component type, in lists whose room is taken up
  // front: removing objects never allocates, and beyond this they are freed as before.
  static constexpr size_t kLimit = 1024;

  SpareObjects() { objects_.reserve(kLimit); }
  SpareObjects(const SpareObjects&) = delete;
  SpareObjects& operator=(const SpareObjects&) = delete;
  ~SpareObjects();

  // A new object, made or renewed; the scene gives it its place, slot and id.
  host::SceneObject* TakeObject();
  // Ends an object that is not kept (the scene's own teardown); its storage is reused.
  void End(host::SceneObject* object);
  // A new component of the type, as its factory would make it.
  std::unique_ptr<host::Component> MakeComponent(const host::ComponentType& type);
  // A removed object whose hooks are over: its components are destroyed (in their order on
  // the object, as deleting it would), then it and their storage are kept.
  void Keep(host::SceneObject* object);

 private:
  static constexpr size_t kObjectsPerBlock = 256;
  std::vector<host::SceneObject*> objects_;
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  size_t usedInBlock_ = kObjectsPerBlock;  // objects made in the last block
  // Storage of objects ended and not kept, each holding the next: ending one allocates nothing.
  struct FreeStorage {
    FreeStorage* next;
  };
  FreeStorage* freeStorage_ = nullptr;
  std::unordered_map<const host::ComponentType*, std::vector<void*>> storage_;
};

}  // namespace engine
