#pragma once
// A test mover for the grass: drives its physics body with the "Horizontal" and "Vertical"
// axes, relative to the main camera, at a fixed speed whatever the tilt of the input.
#include "host/host.h"

namespace game {

class MoveInteractor : public host::Component {
 public:
  void OnFirstFrame() override;
  void OnFrame() override;
  void OnPhysicsStep() override;
  static void Reflect(host::TypeBuilder<MoveInteractor>& t);

  host::Vec3 moveDirection;
  float horizontal = 0;
  float vertical = 0;
  host::Ref<host::RigidBody> rb;
  float moveSpeed = 0;
};

}  // namespace game
