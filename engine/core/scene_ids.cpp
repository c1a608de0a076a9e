// Object ids: the next free id for objects made in code, the ids of copies derived from
// what made them, and ids given from a scene file.

#include "engine/core/scene_internal.h"

#include <stdexcept>
#include <string>

namespace engine {

ObjectId Scene::Impl::NextId() {
  while (ids.count(nextRuntimeId)) ++nextRuntimeId;
  return nextRuntimeId++;
}

void Scene::Impl::ListId(ObjectId id, SceneObject* o) {
  if (spareIds.empty()) {
    ids.emplace(id, o);
    return;
  }
  auto node = std::move(spareIds.back());
  spareIds.pop_back();
  node.key() = id;
  node.mapped() = o;
  auto put = ids.insert(std::move(node));
  if (!put.inserted) spareIds.push_back(std::move(put.node));  // its place was just freed
}

void Scene::Impl::UnlistId(std::unordered_map<ObjectId, SceneObject*>::iterator it) {
  if (spareIds.size() == SpareObjects::kLimit) ids.erase(it);
  else spareIds.push_back(ids.extract(it));
}

void Scene::Impl::GiveCopyIds(const std::vector<SceneObject*>& copies, const SceneObject& original,
                              const SceneObject* maker) {
  const uint64_t pair = Combine(static_cast<uint64_t>(maker ? maker->Id() : 0), static_cast<uint64_t>(original.Id()));
  const uint64_t root = Combine(pair, copiesMade[pair]++);
  for (size_t k = 0; k < copies.size(); ++k) {
    uint64_t h = k == 0 ? root : Combine(root, k);
    ObjectId id = CopyIdFrom(h);
    // Two derived ids alike is a 1 in 2^61 chance; the next variant is taken, as alike.
    while (ids.count(id)) id = CopyIdFrom(h = Mix(h));
    SceneObject& o = *copies[k];
    if (auto it = ids.find(o.Id()); it != ids.end()) UnlistId(it);
    A::Id(o) = id;
    ListId(id, &o);
  }
}

void Scene::SetId(SceneObject& object, ObjectId id) {
  if (A::SceneOf(object) != this) return;
  auto it = impl_->ids.find(id);
  if (it != impl_->ids.end() && it->second != &object) {
    SceneObject& other = *it->second;
    if (!(A::State(other) & A::kObjAutoId))
      throw std::invalid_argument("object id " + std::to_string(id) + " of '" + object.Path() +
                                  "' is already used by '" + other.Path() + "'");
    impl_->ids.erase(it);
    const ObjectId fresh = impl_->NextId();
    A::Id(other) = fresh;
    impl_->ids.emplace(fresh, &other);
  }
  auto mine = impl_->ids.find(object.Id());
  if (mine != impl_->ids.end() && mine->second == &object) impl_->ids.erase(mine);
  A::Id(object) = id;
  A::State(object) &= static_cast<uint8_t>(~A::kObjAutoId);
  impl_->ids[id] = &object;
}

}  // namespace engine
