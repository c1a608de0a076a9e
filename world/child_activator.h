#pragma once
// Switches on the children of its object: one after another at a fixed interval after a
// start delay, or a given number picked at random, all at once, at its first frame.
#include <vector>

#include "host/host.h"

namespace game {

class ChildActivator : public host::Component {
 public:
  void OnCreate() override;
  void OnFirstFrame() override;
  void OnFrame() override;
  static void Reflect(host::TypeBuilder<ChildActivator>& t);

 private:
  float _activationDelay = 0;
  float _activationStartDelay = 0;
  float _activationTimer = 0;
  int _childIndex = 0;
  bool _randomActivationEnabled = false;
  int _randomChildCount = 0;
  std::vector<host::Ref<host::SceneObject>> _childrenList;
};

}  // namespace game
