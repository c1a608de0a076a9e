// The component lifecycle and the dispatch of its hooks.
//
// Lifecycle rules kept here:
// - OnCreate runs once per component, when its object is created (at Start() for objects
//   that were built before, at once for objects made later), whether or not the object is
//   active. Components that are switched off then get it when they are first switched on.
//   Template objects never get hooks.
// - A component is live while it is created, enabled and its object is active in the scene.
//   A component that becomes live before its first frame is queued; the queue runs in the
//   next RunFirstFrames (OnFirstFrame if the type has it), and only then does the component
//   join the OnFrame and OnPhysicsStep lists. A component that stops being live before its
//   turn leaves the queue and is queued again when it is live again. A zone event for a
//   queued component runs its first frame at once, before the event (StartedForEvent).
// - OnDeactivate runs whenever a live component stops being live: switched off, its object
//   or an ancestor switched off, its object removed, or the scene torn down.
// - Only components whose type overrides a hook are ever listed for it. The lists drop
//   entries that no longer qualify while they are walked, so switching components on and
//   off is constant time and an idle component costs nothing.

#include "engine/core/scene_internal.h"

#include <algorithm>

namespace engine {

void Scene::Impl::Join(Component& c) {
  const uint32_t mask = MaskOf(c);
  uint8_t& st = A::State(c);
  // A component that pauses in place has its place from the moment it first joins, even
  // when it joins paused.
  if ((mask & host::kHookFrame) && A::KeepsFramePlace(c) && A::FrameOrder(c) == 0) A::FrameOrder(c) = ++lastFrameOrder;
  if ((mask & host::kHookFrame) && A::FrameWanted(c) && !(st & A::kCompInFrame)) {
    st |= A::kCompInFrame;
    if (A::KeepsFramePlace(c)) {
      PutBackInPlace(c);
    } else {
      A::FrameOrder(c) = ++lastFrameOrder;
      frame.push_back(&c);
    }
  }
  if ((mask & host::kHookPhysicsStep) && !(st & A::kCompInPhysics)) {
    st |= A::kCompInPhysics;
    physics.push_back(&c);
  }
}

void Scene::Impl::PutBackInPlace(Component& c) {
  if (!walkingFrame) {
    InsertInFramePlace(c);
    return;
  }
  frameRejoins.push_back(&c);
  frameRejoinAhead.push_back(A::FrameOrder(c) > walkingOrder);
}

void Scene::Impl::ListForDrop(Component& c) {
  uint8_t& st = A::State(c);
  if (!(MaskOf(c) & host::kHookFrame) || !A::KeepsFramePlace(c) || A::FrameOrder(c) == 0 || (st & A::kCompInFrame))
    return;
  st |= A::kCompInFrame;
  PutBackInPlace(c);
}

void Scene::Impl::InsertInFramePlace(Component& c) {
  const uint64_t order = A::FrameOrder(c);
  auto at = std::lower_bound(frame.begin(), frame.end(), order,
                             [](Component* e, uint64_t o) { return A::FrameOrder(*e) < o; });
  frame.insert(at, &c);
}

void Scene::Impl::UpdateLive(Component& c) {
  if (!Hooks()) return;
  SceneObject* o = A::Object(c);
  const bool now = A::Created(c) && A::Enabled(c) && o && o->ActiveInScene() && !Removing(c);
  if (now == A::Live(c)) return;
  A::Live(c) = now;
  if (now) {
    if (!A::FirstFrameDone(c)) {
      if (MaskOf(c) & kStartStageHooks) {
        if (!A::FirstFrameQueued(c)) {
          A::FirstFrameQueued(c) = true;
          pending.push_back(&c);
        }
        return;
      }
      A::FirstFrameDone(c) = true;
    }
    Join(c);
  } else {
    ListForDrop(c);
    if (MaskOf(c) & host::kHookDeactivate) {
      Running r(*this, c);
      c.OnDeactivate();
    }
  }
}

bool Scene::Impl::StartedForEvent(Component& c) {
  if (!A::FirstFrameDone(c)) {
    A::FirstFrameDone(c) = true;  // its place in the queue is skipped when the queue runs
    if (MaskOf(c) & host::kHookFirstFrame) {
      Running r(*this, c);
      c.OnFirstFrame();
    }
    if (A::Live(c) && !Removing(c)) Join(c);
  }
  return A::Live(c) && !Removing(c);
}

void Scene::Impl::Create(Component& c) {
  if (A::Created(c)) return;
  A::Created(c) = true;
  if (MaskOf(c) & host::kHookCreate) {
    Running r(*this, c);
    c.OnCreate();
  }
}

void Scene::Impl::PropagateActive(SceneObject& o, bool parentActive) {
  const bool now = !o.IsTemplate() && parentActive && o.ActiveSelf();
  if (now == o.ActiveInScene()) return;
  A::ActiveInScene(o) = now;
  if (!o.IsTemplate())
    for (size_t i = 0; i < observers.size(); ++i) observers[i]->OnActiveInSceneChanged(o);
  auto& comps = A::ComponentList(o);
  for (size_t i = 0; i < comps.size(); ++i) UpdateLive(*comps[i]);
  auto& kids = A::Children(o);
  for (size_t i = 0; i < kids.size(); ++i) PropagateActive(*kids[i], o.ActiveInScene());
}

void Scene::BeginFrame() {
  impl_->createdThisFrame = 0;
  impl_->droppedThisFrame = false;
  ++impl_->holds;
  impl_->inFrame = true;
  impl_->pendingAtFrameStart = impl_->pending.size();
}

void Scene::EndFrame() {
  impl_->inFrame = false;
  if (impl_->holds > 0) --impl_->holds;
  impl_->FreeIfIdle();
}

void Scene::RunPhysicsStepHooks() {
  Impl& m = *impl_;
  if (!m.Hooks()) return;
  ++m.holds;
  auto& list = m.physics;
  const size_t n = list.size();
  size_t w = 0;
  for (size_t i = 0; i < n; ++i) {
    Component* c = list[i];
    if (!A::Live(*c) || Removing(*c)) {
      A::State(*c) &= static_cast<uint8_t>(~A::kCompInPhysics);
      continue;
    }
    list[w++] = c;
    Impl::Running r(m, *c);
    c->OnPhysicsStep();
  }
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(w), list.begin() + static_cast<std::ptrdiff_t>(n));
  --m.holds;
  m.FreeIfIdle();
}

void Scene::DispatchZoneEnter(SceneObject& object, host::Collider& other) {
  if (!impl_->Hooks() || Removing(object)) return;
  Impl::Hold hold(*impl_);
  auto& comps = A::ComponentList(object);
  for (size_t i = 0; i < comps.size() && !Removing(object); ++i) {
    Component& c = *comps[i];
    if (A::Live(c) && (MaskOf(c) & host::kHookZoneEnter) && impl_->StartedForEvent(c)) {
      Impl::Running r(*impl_, c);
      c.OnZoneEnter(other);
    }
  }
}

void Scene::DispatchZoneExit(SceneObject& object, host::Collider& other) {
  if (!impl_->Hooks() || Removing(object)) return;
  Impl::Hold hold(*impl_);
  auto& comps = A::ComponentList(object);
  for (size_t i = 0; i < comps.size() && !Removing(object); ++i) {
    Component& c = *comps[i];
    if (A::Live(c) && (MaskOf(c) & host::kHookZoneExit) && impl_->StartedForEvent(c)) {
      Impl::Running r(*impl_, c);
      c.OnZoneExit(other);
    }
  }
}

void Scene::RunFirstFrames() {
  Impl& m = *impl_;
  if (!m.Hooks()) return;
  ++m.holds;
  auto& list = m.pending;
  // Components queued during this frame (by these hooks too) wait for the next one.
  const size_t n = m.inFrame ? std::min(m.pendingAtFrameStart, list.size()) : list.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = list[i];
    A::FirstFrameQueued(*c) = false;
    if (Removing(*c) || A::FirstFrameDone(*c) || !A::Live(*c)) continue;
    A::FirstFrameDone(*c) = true;
    if (MaskOf(*c) & host::kHookFirstFrame) {
      Impl::Running r(m, *c);
      c->OnFirstFrame();
    }
    if (A::Live(*c) && !Removing(*c)) m.Join(*c);
  }
  list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(n));
  m.pendingAtFrameStart = 0;
  --m.holds;
  m.FreeIfIdle();
}

void Scene::RunFrameHooks() {
  Impl& m = *impl_;
  if (!m.Hooks()) return;
  ++m.holds;
  auto& list = m.frame;
  const size_t n = list.size();
  size_t w = 0;
  m.walkingFrame = true;
  for (size_t i = 0; i < n; ++i) {
    Component* c = list[i];
    if (!A::Live(*c) || !A::FrameWanted(*c) || Removing(*c)) {
      A::State(*c) &= static_cast<uint8_t>(~A::kCompInFrame);
      // Dropped for not being live, it joins again at the end; paused, it keeps its place.
      if (!A::Live(*c) || Removing(*c)) A::FrameOrder(*c) = 0;
      continue;
    }
    list[w++] = c;
    m.walkingOrder = A::FrameOrder(*c);
    Impl::Running r(m, *c);
    c->OnFrame();
  }
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(w), list.begin() + static_cast<std::ptrdiff_t>(n));
  m.walkingFrame = false;
  for (size_t k = 0; k < m.frameRejoins.size(); ++k) {
    Component* c = m.frameRejoins[k];
    // Still ahead of the walk, it would have been walked: dropped there if not live then.
    if (m.frameRejoinAhead[k] && (!A::Live(*c) || Removing(*c))) {
      A::State(*c) &= static_cast<uint8_t>(~A::kCompInFrame);
      A::FrameOrder(*c) = 0;
      continue;
    }
    m.InsertInFramePlace(*c);
  }
  m.frameRejoins.clear();
  m.frameRejoinAhead.clear();
  --m.holds;
  m.FreeIfIdle();
}

}  // namespace engine
