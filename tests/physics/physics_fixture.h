/*
 * Builds small physics scenes and asks what a sphere touches in them. A test creates objects with
 * Obj, hangs colliders and bodies on them, starts the world and then advances it with Steps, kStep
 * seconds at a time. Finds goes through All, which runs the sphere query and returns what it
 * collected. Nothing here calls Start, so a test must do that itself.
 */
#pragma once
// Small helpers shared by the physics tests: a world stepped in whole physics steps, and
// shorthands for placing colliders and bodies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/physics/physics_components.h"
#include "engine/physics/physics_world.h"
#include "tests/support/test_world.h"

namespace physics_test {

constexpr float kStep = 0.02f;

class PhysicsFixture : public ::testing::Test {
 protected:
  // The position is set after parenting and is in world space: a child given {0, 0, 3} under a
  // parent at z 3 sits at z 3, not 6.
  host::SceneObject& Obj(const std::string& name, host::Vec3 at = {}, host::SceneObject* parent = nullptr) {
    host::SceneObject& o = w.Create(name, parent);
    o.SetPosition(at);
    return o;
  }
  engine::BoxCollider& Box(host::SceneObject& o, host::Vec3 size = {1, 1, 1}, bool trigger = false) {
    auto& c = w.Add<engine::BoxCollider>(o);
    c.size = size;
    c.isTrigger = trigger;
    return c;
  }
  engine::SphereCollider& Sphere(host::SceneObject& o, float radius = 0.5f, bool trigger = false) {
    auto& c = w.Add<engine::SphereCollider>(o);
    c.radius = radius;
    c.isTrigger = trigger;
    return c;
  }
  engine::RigidBody& Body(host::SceneObject& o, float mass = 1, bool gravity = false, bool kinematic = false) {
    auto& b = w.Add<engine::RigidBody>(o);
    b.mass = mass;
    b.useGravity = gravity;
    b.isKinematic = kinematic;
    b.angularDrag = 0;
    return b;
  }
  // Frames of exactly one physics step each.
  void Steps(int n) { w.Step(kStep, n); }

  std::vector<host::Collider*> All(host::Vec3 center, float radius, int32_t mask = host::physics::kAllLayers) {
    std::vector<host::Collider*> out;
    host::physics::OverlapSphereAll(center, radius, out, mask);
    return out;
  }
  bool Finds(host::Vec3 center, float radius, const host::Collider& c) {
    for (host::Collider* f : All(center, radius))
      if (f == &c) return true;
    return false;
  }

  TestWorld w;
};

}  // namespace physics_test
