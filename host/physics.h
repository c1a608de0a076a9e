#pragma once
// Rigid bodies, colliders, trigger volumes and queries. A fixed step of 0.02 s; every force
// and torque acts over one step (velocity change = force / mass x step time).
#include <cstdint>
#include <vector>

#include "host/component.h"
#include "host/math.h"

namespace host {

class RigidBody;

// Box, sphere, capsule, mesh or height-field collider on an object.
class Collider : public Component {
 public:
  virtual bool IsTrigger() const = 0;
  // The rigid body this collider moves with (on its object or an ancestor), or nullptr.
  virtual RigidBody* AttachedBody() const = 0;
};

class RigidBody : public Component {
 public:
  virtual float Mass() const = 0;
  virtual bool IsKinematic() const = 0;
  // A kinematic body goes only where its object is put: forces, gravity and contacts no
  // longer move it, and still or kinematic colliders are never tested against it.
  virtual void SetKinematic(bool kinematic) = 0;
  // A body that is not solid touches no collider: nothing rests on it or bumps into it, and
  // it passes through everything. Trigger volumes and queries still find it.
  virtual void SetSolid(bool solid) = 0;
  // Plain force mode: applied over the next physics step.
  virtual void AddForce(Vec3 force) = 0;
  virtual void AddTorque(Vec3 torque) = 0;
  virtual Vec3 Velocity() const = 0;
  virtual void SetVelocity(Vec3 velocity) = 0;
  virtual Vec3 AngularVelocity() const = 0;
  virtual void SetAngularVelocity(Vec3 velocity) = 0;
};

struct RaycastHit {
  Vec3 point;
  Vec3 normal;
  float distance = 0;
  Collider* collider = nullptr;
  // The rigid body's object when the collider belongs to one, else the collider's object.
  SceneObject* object = nullptr;
};

namespace physics {
constexpr int32_t kAllLayers = -1;
// Layer 2 ("ignore ray casts") is left out of ray casts that name no mask.
constexpr int32_t kDefaultRaycastLayers = ~(1 << 2);

// Colliders of objects active in the scene that touch the sphere, written into a caller's
// array; returns how many were written (at most capacity). Trigger volumes are included.
int OverlapSphere(Vec3 center, float radius, Collider** results, int capacity, int32_t layerMask = kAllLayers);
// Every collider that touches the sphere, appended to out (cleared first).
void OverlapSphereAll(Vec3 center, float radius, std::vector<Collider*>& out, int32_t layerMask = kAllLayers);
// The nearest hit along the ray, ignoring trigger volumes. maxDistance < 0 means unlimited.
bool Raycast(Vec3 origin, Vec3 direction, float maxDistance, int32_t layerMask, RaycastHit& hit);
// Marks the still trigger volumes on the object (not those of a rigid body, nor its children's)
// as out of reach of everything that moves, or back in reach. Out of reach they cost the
// physics step and ray casts nothing, and sphere queries still find them; the caller vouches
// that nothing moving touches them meanwhile (such a touch would report no zone event).
void SetZonesOutOfReach(SceneObject& object, bool outOfReach);
}  // namespace physics

}  // namespace host
