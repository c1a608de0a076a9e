#pragma once
// What removed objects leave behind, kept for the next copies: the objects themselves,
// renewed as freshly made ones, and their components' storage per type. Copies made and
// destroyed at play's pace (stones, dig effects) then allocate nothing once warm. Nothing
// here outlives the scene, and nothing reused can be told from a new one: an object is
// renewed field by field to a new object's state, a component is constructed anew.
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
  // A new component of the type, as its factory would make it.
  std::unique_ptr<host::Component> MakeComponent(const host::ComponentType& type);
  // A removed object whose hooks are over: its components are destroyed (in their order on
  // the object, as deleting it would), then it and their storage are kept.
  void Keep(std::unique_ptr<host::SceneObject> object);

 private:
  std::vector<host::SceneObject*> objects_;
  std::unordered_map<const host::ComponentType*, std::vector<void*>> storage_;
};

}  // namespace engine
