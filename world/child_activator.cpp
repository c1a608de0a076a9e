// Staged or random switching-on of an object's children.
#include "world/child_activator.h"

namespace game {

// Run-time values, never taken from the scene: a sequence starts at the first child.
void ChildActivator::OnCreate() {
  _childIndex = 0;
  _activationTimer = 0;
  _childrenList.clear();
}

void ChildActivator::OnFirstFrame() {
  _activationTimer = _activationStartDelay;
  if (!_randomActivationEnabled) return;

  const host::SceneObject& self = Object();
  for (int i = 0; i < self.ChildCount(); ++i) _childrenList.emplace_back(self.Child(i));
  // Distinct picks; asking for more children than there are switches them all on.
  for (int n = 0; n < _randomChildCount && !_childrenList.empty(); ++n) {
    const int index = host::random::Range(0, static_cast<int>(_childrenList.size()));
    if (host::SceneObject* child = _childrenList[static_cast<size_t>(index)].Get()) child->SetActive(true);
    _childrenList.erase(_childrenList.begin() + index);
  }
}

void ChildActivator::OnFrame() {
  // Random mode did all its work at the first frame; a sequence whose timer has run out
  // never restarts. Either way nothing is left to do.
  if (_randomActivationEnabled || _activationTimer <= 0) {
    SetFrameHookWanted(false);
    return;
  }
  _activationTimer -= host::time::Delta();
  const host::SceneObject& self = Object();
  if (_activationTimer <= 0 && _childIndex >= 0 && _childIndex <= self.ChildCount() - 1) {
    self.Child(_childIndex)->SetActive(true);
    ++_childIndex;
    _activationTimer = _activationDelay;
  }
}

void ChildActivator::Reflect(host::TypeBuilder<ChildActivator>& t) {
  t.Field("_activationDelay", &ChildActivator::_activationDelay)
      .Field("_activationStartDelay", &ChildActivator::_activationStartDelay)
      .Field("_activationTimer", &ChildActivator::_activationTimer)
      .Field("_childIndex", &ChildActivator::_childIndex)
      .Field("_randomActivationEnabled", &ChildActivator::_randomActivationEnabled)
      .Field("_randomChildCount", &ChildActivator::_randomChildCount)
      .Field("_childrenList", &ChildActivator::_childrenList);
}
HOST_REGISTER_COMPONENT(ChildActivator)

}  // namespace game
