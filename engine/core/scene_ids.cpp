// Object ids: the next free id for objects made in code, the ids of copies derived from
// what made them, and ids given from a scene file.

#include "engine/core/scene_internal.h"

#include <stdexcept>
#include <string>

namespace engine {

ObjectId Scene::Impl::NextId() {
  while (ids.Contains(nextRuntimeId)) ++nextRuntimeId;
  return nextRuntimeId++;
}

void Scene::Impl::GiveCopyIds(const std::vector<SceneObject*>& copies, const SceneObject& original,
                              const SceneObject* maker) {
  const uint64_t pair = Combine(static_cast<uint64_t>(maker ? maker->Id() : 0), static_cast<uint64_t>(original.Id()));
  const uint64_t root = Combine(pair, copiesMade[pair]++);
  for (size_t k = 0; k < copies.size(); ++k) {
    uint64_t h = k == 0 ? root : Combine(root, k);
    ObjectId id = CopyIdFrom(h);
    // Two derived ids alike is a 1 in 2^61 chance; the next variant is taken, as alike.
    while (ids.Contains(id)) id = CopyIdFrom(h = Mix(h));
    SceneObject& o = *copies[k];
    ids.Erase(o.Id());
    A::Id(o) = id;
    ids.Insert(id, &o);
  }
}

void Scene::SetId(SceneObject& object, ObjectId id) {
  if (A::SceneOf(object) != this) return;
  IdTable& ids = impl_->ids;
  SceneObject* holder = ids.Find(id);
  if (holder && holder != &object) {
    SceneObject& other = *holder;
    if (!(A::State(other) & A::kObjAutoId))
      throw std::invalid_argument("object id " + std::to_string(id) + " of '" + object.Path() +
                                  "' is already used by '" + other.Path() + "'");
    ids.Erase(id);
    const ObjectId fresh = impl_->NextId();
    A::Id(other) = fresh;
    ids.Insert(fresh, &other);
  }
  if (ids.Find(object.Id()) == &object) ids.Erase(object.Id());
  A::Id(object) = id;
  A::State(object) &= static_cast<uint8_t>(~A::kObjAutoId);
  ids.Assign(id, &object);
}

}  // namespace engine
