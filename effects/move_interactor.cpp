#include "effects/move_interactor.h"

namespace game {

void MoveInteractor::OnFirstFrame() { rb = GetComponent<host::RigidBody>(); }

void MoveInteractor::OnFrame() {
  moveDirection = host::Vec3::Zero();
  vertical = host::input::Axis("Vertical");
  horizontal = host::input::Axis("Horizontal");
  // Without a main camera the world axes stand in for the camera's.
  host::Vec3 right = host::Vec3::Right();
  host::Vec3 forward = host::Vec3::Forward();
  if (const host::Camera* camera = host::render::MainCamera()) {
    right = camera->Object().Right();
    forward = camera->Object().Forward();
  }
  const host::Vec3 unit = (right * horizontal + forward * vertical).Normalized();
  moveDirection = host::Vec3(unit.x, 0, unit.z);
}

void MoveInteractor::OnPhysicsStep() {
  // The whole velocity is replaced, so gravity never builds up speed.
  if (host::RigidBody* body = rb.Get()) body->SetVelocity(moveDirection * moveSpeed);
}

void MoveInteractor::Reflect(host::TypeBuilder<MoveInteractor>& t) {
  t.Field("moveDirection", &MoveInteractor::moveDirection)
      .Field("horizontal", &MoveInteractor::horizontal)
      .Field("vertical", &MoveInteractor::vertical)
      .Field("rb", &MoveInteractor::rb)
      .Field("moveSpeed", &MoveInteractor::moveSpeed);
}
HOST_REGISTER_COMPONENT(MoveInteractor)

}  // namespace game
