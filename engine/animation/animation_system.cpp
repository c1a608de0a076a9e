// The subsystem that advances every live animation controller after the frame hooks.
#include "engine/animation/animator.h"

#include "engine/core/component_cast.h"

namespace engine {

void AnimationSystem::Attach(Scene& scene) {
  scene.ForEachComponent([](host::Component& c) { return KindCast<Animator>(&c) != nullptr; },
                         [this](host::Component& c) { OnComponentAdded(c); });
}

void AnimationSystem::Detach(Scene& /*scene*/) {
  // The scene goes away with its components: drop the list without touching them.
  animators_.clear();
  holes_ = false;
}

void AnimationSystem::OnComponentAdded(host::Component& c) {
  if (c.Object().IsTemplate()) return;
  auto* a = KindCast<Animator>(&c);
  if (!a || a->listSlot_ >= 0) return;
  a->listSlot_ = static_cast<int>(animators_.size());
  animators_.push_back(a);
}

void AnimationSystem::OnComponentRemoved(host::Component& c) {
  auto* a = dynamic_cast<Animator*>(&c);
  if (!a || a->listSlot_ < 0) return;
  animators_[static_cast<size_t>(a->listSlot_)] = nullptr;
  a->listSlot_ = -1;
  holes_ = true;
}

void AnimationSystem::AfterFrameHooks(Scene& /*scene*/, float dt) {
  if (holes_ && !updating_) {
    size_t w = 0;
    for (Animator* a : animators_) {
      if (!a) continue;
      a->listSlot_ = static_cast<int>(w);
      animators_[w++] = a;
    }
    animators_.resize(w);
    holes_ = false;
  }
  updating_ = true;
  // Controllers made by events during this pass start with the next frame.
  const size_t n = animators_.size();
  for (size_t i = 0; i < n; ++i) {
    Animator* a = animators_[i];
    if (a && a->IsLive()) a->Advance(dt);
  }
  updating_ = false;
}

size_t AnimationSystem::AnimatorCount() const {
  size_t n = 0;
  for (const Animator* a : animators_)
    if (a) ++n;
  return n;
}

ENGINE_REGISTER_SUBSYSTEM(30, AnimationSystem)

}  // namespace engine
