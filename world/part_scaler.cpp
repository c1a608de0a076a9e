// Debris: push once, slow down, shrink away.
#include "world/part_scaler.h"

namespace game {

void PartScaler::OnCreate() { _initTimer = kPushDelay; }  // a run-time value, never taken from the scene

// Two countdowns run side by side here: one to the single push, the other to the switch from
// slowing to shrinking. Neither waits for the other.
void PartScaler::OnFrame() {
  const float dt = host::time::Delta();

  if (_initTimer > 0) {
    _initTimer -= dt;
    // Reached only on the frame that crosses zero, since the outer test then fails for good; this
    // is what limits the push to one.
    if (_initTimer <= 0) {
      for (const host::Ref<host::RigidBody>& part : _partsList) {
        host::RigidBody* body = part.Get();
        if (!body) continue;
        const float force = host::random::Range(_minForce, _maxForce);
        body->AddForce(host::Vec3(0, force, 0));
        const float torque = host::random::Range(_minTorque, _maxTorque);
        body->AddTorque(host::Vec3(torque, 0, 0));
      }
    }
  }

  // One speed serves both phases: at 2 per second and a 0.02 s frame, the step is 0.04, taken off
  // velocity first and off scale later.
  const float step = _rescaleSpeed * dt;
  if (_rescaleDelay > 0) {
    _rescaleDelay -= dt;
    for (const host::Ref<host::RigidBody>& part : _partsList)
      if (host::RigidBody* body = part.Get()) body->SetVelocity(host::StepToward(body->Velocity(), host::Vec3::Zero(), step));
    // The frame that uses up the delay still only slows the parts; shrinking starts on the next
    // one.
    return;
  }

  // Missing parts are skipped and so count as gone; an empty list stays true.
  bool allGone = true;
  for (const host::Ref<host::RigidBody>& part : _partsList) {
    host::RigidBody* body = part.Get();
    if (!body) continue;
    host::SceneObject& object = body->Object();
    const host::Vec3 scale = host::StepToward(object.LocalScale(), host::Vec3::Zero(), step);
    object.SetLocalScale(scale);
    // The exact comparison relies on StepToward landing on zero itself, not just near it.
    if (!scale.ExactlyEquals(host::Vec3::Zero())) allGone = false;
  }
  // Pushed, and every part shrunk to nothing: there is nothing left to do.
  if (allGone && _initTimer <= 0) SetFrameHookWanted(false);
}

void PartScaler::Reflect(host::TypeBuilder<PartScaler>& t) {
  t.Field("_partsList", &PartScaler::_partsList)
      .Field("_rescaleSpeed", &PartScaler::_rescaleSpeed)
      .Field("_rescaleDelay", &PartScaler::_rescaleDelay)
      .Field("_initTimer", &PartScaler::_initTimer)
      .Field("_minForce", &PartScaler::_minForce)
      .Field("_maxForce", &PartScaler::_maxForce)
      .Field("_minTorque", &PartScaler::_minTorque)
      .Field("_maxTorque", &PartScaler::_maxTorque);
}
HOST_REGISTER_COMPONENT(PartScaler)

}  // namespace game
