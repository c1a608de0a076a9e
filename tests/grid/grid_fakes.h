#pragma once
// Stand-ins for engine components: a mesh renderer (only its enabled flag matters here)
// and a physics body.
#include <vector>

#include "host/host.h"

namespace gridtest {

class FakeMesh : public host::Renderer {
 public:
  void GetPropertyBlock(host::MaterialPropertyBlock&) const override {}
  void SetPropertyBlock(const host::MaterialPropertyBlock&) override {}
  static void Reflect(host::TypeBuilder<FakeMesh>&) {}
};

}  // namespace gridtest

namespace gridtest {

// A physics body stand-in that keeps what it was asked: forces, torques and velocity.
class FakeBody : public host::RigidBody {
 public:
  float Mass() const override { return 1; }
  bool IsKinematic() const override { return false; }
  void SetKinematic(bool) override {}
  void SetSolid(bool) override {}
  void AddForce(host::Vec3 force) override { forces.push_back(force); }
  void AddTorque(host::Vec3 torque) override { torques.push_back(torque); }
  host::Vec3 Velocity() const override { return velocity; }
  void SetVelocity(host::Vec3 v) override { velocity = v; }
  host::Vec3 AngularVelocity() const override { return {}; }
  void SetAngularVelocity(host::Vec3) override {}
  static void Reflect(host::TypeBuilder<FakeBody>&) {}

  std::vector<host::Vec3> forces;
  std::vector<host::Vec3> torques;
  host::Vec3 velocity;
};

}  // namespace gridtest
