#pragma once
// A rigid body stand-in that keeps the velocity set on it, so the mover can be checked
// without a physics world.
#include "host/host.h"

namespace fxtest {

class VelocityBody : public host::RigidBody {
 public:
  float Mass() const override { return 1; }
  bool IsKinematic() const override { return false; }
  void SetKinematic(bool) override {}
  void SetSolid(bool) override {}
  void AddForce(host::Vec3) override {}
  void AddTorque(host::Vec3) override {}
  host::Vec3 Velocity() const override { return velocity; }
  void SetVelocity(host::Vec3 v) override {
    velocity = v;
    ++sets;
  }
  host::Vec3 AngularVelocity() const override { return {}; }
  void SetAngularVelocity(host::Vec3) override {}
  static void Reflect(host::TypeBuilder<VelocityBody>&) {}

  host::Vec3 velocity;
  int sets = 0;
};

}  // namespace fxtest
