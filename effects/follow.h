#pragma once
// Trails behind another object, facing it, while the digger walks.
#include "host/host.h"

namespace game {

class Follow : public host::Component {
 public:
  static constexpr float kSpeed = 12.0f;  // world units per second

  void OnFrame() override;
  static void Reflect(host::TypeBuilder<Follow>& t);

 private:
  host::Ref<host::SceneObject> _followTransform;
  float _shift = 0;
};

}  // namespace game
