// Removal: destruction at the end of the frame or after a delay, immediate removal, and
// freeing removed objects once no hook list is being walked.

#include "engine/core/scene_internal.h"

namespace engine {

// Removes objects in two steps. RemoveNow marks a subtree, ends its components and unlinks it into
// the graveyard; FreeIfIdle hands the objects to spare once holds is zero, after clearing removed
// components from the hook lists, which keep bare pointers. DestroyImmediate goes straight to
// RemoveNow, while Destroy only notes a time that RemoveDueObjects acts on. DeleteTree serves the
// scene's destructor and runs no hooks.
void Scene::Impl::FreeIfIdle() {
  if (holds > 0 || graveyard.empty()) return;
  auto drop = [](std::vector<Component*>& v) {
    std::erase_if(v, [](Component* c) { return Removing(*c); });
  };
  drop(pending);
  drop(frame);

  drop(physics);
  for (SceneObject* o : graveyard) spare.Keep(o);
  graveyard.clear();
}

void Scene::Impl::RemoveNow(SceneObject& root) {
  if (A::SceneOf(root) != self || Removing(root)) return;
  ++holds;
  if (scratch.size() <= scratchDepth) scratch.resize(scratchDepth + 1);
  // An OnDeactivate below may remove another object and enter here again, so each depth has its
  // own list.
  std::vector<SceneObject*>& sub = scratch[scratchDepth++];
  sub.clear();
  auto mark = [&] {
    for (SceneObject* o : sub) {
      A::State(*o) |= A::kObjRemoving;
      A::DestroyPending(*o) = true;
      for (Component* c : o->Components()) A::State(*c) |= A::kCompRemoving;
    }
  };
  Collect(root, sub);
  // Marked before any hook runs: UpdateLive then finds the components no longer live, and a nested
  // removal of the same objects returns at once.
  mark();
  Changed();
  for (SceneObject* o : sub) {
    auto& comps = A::ComponentList(*o);
    for (size_t i = 0; i < comps.size(); ++i) UpdateLive(*comps[i]);
  }
  // Hooks may have hung new objects under the subtree; they go with it, quietly.
  sub.clear();
  Collect(root, sub);
  mark();
  for (SceneObject* o : sub)
    for (Component* c : o->Components()) A::Live(*c) = false;
  if (!root.IsTemplate())
    for (SceneObject* o : sub)
      for (Component* c : o->Components())
        for (size_t i = 0; i < observers.size(); ++i) observers[i]->OnComponentRemoved(*c);
  Detach(root);
  for (SceneObject* o : sub) {
    if (ids.Find(o->Id()) == o) ids.Erase(o->Id());
    ReleaseSlot(*o);
    --objectCount;
    componentCount -= o->Components().size();
    graveyard.emplace_back(o);
  }
  sub.clear();
  --scratchDepth;
  --holds;
  FreeIfIdle();
}

void Scene::Impl::DeleteTree(SceneObject* o) {
  for (SceneObject* child : A::Children(*o)) DeleteTree(child);
  ReleaseSlot(*o);
  spare.End(o);
}

void Scene::Destroy(SceneObject& object, double atTime) {
  if (A::SceneOf(object) != this || Removing(object)) return;
  A::DestroyPending(object) = true;
  for (Impl::DueDestroy& d : impl_->due)
    if (d.object.Get() == &object) {
      // Asked for 5 and then 3, or the other way round, the object goes at 3.
      d.at = std::min(d.at, atTime);
      return;
    }
  impl_->due.push_back(Impl::DueDestroy{atTime, host::Ref<SceneObject>(&object)});
}

void Scene::DestroyImmediate(SceneObject& object) { impl_->RemoveNow(object); }

void Scene::RemoveDueObjects(double now) {
  Impl& m = *impl_;
  ++m.holds;
  size_t w = 0;
  for (size_t i = 0; i < m.due.size(); ++i) {  // removals may ask for more; they are seen too
    // Copied, because a hook inside RemoveNow may call Destroy and grow due under a reference.
    Impl::DueDestroy d = m.due[i];
    SceneObject* o = d.object.Get();
    if (!o) continue;
    if (d.at <= now + kDueTolerance) {
      m.RemoveNow(*o);
      continue;
    }
    // With A due, B later and C due, B moves to slot 0 and the resize keeps one entry.
    m.due[w++] = d;
  }
  m.due.resize(w);
  --m.holds;
  m.FreeIfIdle();
}

}  // namespace engine
