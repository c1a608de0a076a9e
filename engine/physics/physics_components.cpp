// Scene fields and operations of the colliders and rigid bodies. Their Bullet objects are
// built and owned on their behalf by the physics world.
#include "engine/physics/physics_components.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "engine/physics/physics_world.h"

namespace engine {

namespace {
// One NaN or infinite component is enough to fail the whole vector.
bool Finite(host::Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
btVector3 ToBt(host::Vec3 v) { return btVector3(v.x, v.y, v.z); }
host::Vec3 FromBt(const btVector3& v) { return host::Vec3(v.x(), v.y(), v.z()); }
}  // namespace

// ---------------------------------------------------------------- colliders

ColliderBase::ColliderBase(ShapeKind kind) : kind_(kind) {}

// This runs before the members are released, so shape_ and standalone_ still exist while the world
// lets go of the collider. world_ is null for a collider that no world holds.
ColliderBase::~ColliderBase() {
  if (world_) world_->OnComponentRemoved(*this);
}

// The walk starts at the collider's own object, so a body there wins over one on a parent, and a
// parent's over a grandparent's. It is made afresh on each call and does not read body_, which
// names the body the shape was last built into.
host::RigidBody* ColliderBase::AttachedBody() const {
  for (const host::SceneObject* o = &Object(); o; o = o->Parent())
    for (host::Component* c : o->Components())
      if (auto* b = dynamic_cast<engine::RigidBody*>(c)) return b;
  return nullptr;
}

// Only marks and queues the collider; the shape itself is not rebuilt here. Setters store their
// field first and then call this. Without a world the flag alone remains.
void ColliderBase::ShapeChanged() {
  needsRebuild_ = true;
  if (world_) world_->QueueCollider(*this);
}

// A solid collider of a body is part of that body's shape, while a trigger is a Bullet object of
// its own, so flipping the flag needs a rebuild. IsTrigger() gives the new value at once.
void ColliderBase::SetIsTrigger(bool trigger) {
  isTrigger = trigger;
  ShapeChanged();
}

void ColliderBase::SetCenter(host::Vec3 c) {
  center = c;
  ShapeChanged();
}

void BoxCollider::SetSize(host::Vec3 s) {
  size = s;
  ShapeChanged();
}

// center and isTrigger are inherited, so their member pointers have the type of ColliderBase. The
// explicit field types and the casts below turn them into members of BoxCollider, which the
// builder is made for.
void BoxCollider::Reflect(host::TypeBuilder<BoxCollider>& t) {
  t.Field<host::Vec3>("center", &BoxCollider::center)
      .Field<bool>("isTrigger", &BoxCollider::isTrigger)
      .Field("size", &BoxCollider::size)
      .Method("SetSize", &BoxCollider::SetSize)
      .Method("SetCenter", static_cast<void (BoxCollider::*)(host::Vec3)>(&BoxCollider::SetCenter))
      .Method("SetIsTrigger", static_cast<void (BoxCollider::*)(bool)>(&BoxCollider::SetIsTrigger));
}

void SphereCollider::SetRadius(float r) {
  radius = r;
  ShapeChanged();
}

void SphereCollider::Reflect(host::TypeBuilder<SphereCollider>& t) {
  t.Field<host::Vec3>("center", &SphereCollider::center)
      .Field<bool>("isTrigger", &SphereCollider::isTrigger)
      .Field("radius", &SphereCollider::radius)
      .Method("SetRadius", &SphereCollider::SetRadius)
      .Method("SetCenter", static_cast<void (SphereCollider::*)(host::Vec3)>(&SphereCollider::SetCenter))
      .Method("SetIsTrigger", static_cast<void (SphereCollider::*)(bool)>(&SphereCollider::SetIsTrigger));
}

void CapsuleCollider::SetRadius(float r) {
  radius = r;
  ShapeChanged();
}

// The end caps count: with the default radius 0.5 and height 2, the straight part between them is
// 2 - 2 * 0.5 = 1.
void CapsuleCollider::SetHeight(float h) {
  height = h;
  ShapeChanged();
}

void CapsuleCollider::Reflect(host::TypeBuilder<CapsuleCollider>& t) {
  t.Field<host::Vec3>("center", &CapsuleCollider::center)
      .Field<bool>("isTrigger", &CapsuleCollider::isTrigger)
      .Field("radius", &CapsuleCollider::radius)
      .Field("height", &CapsuleCollider::height)
      .Field("direction", &CapsuleCollider::direction)
      .Method("SetRadius", &CapsuleCollider::SetRadius)
      .Method("SetHeight", &CapsuleCollider::SetHeight)
      .Method("SetCenter", static_cast<void (CapsuleCollider::*)(host::Vec3)>(&CapsuleCollider::SetCenter))
      .Method("SetIsTrigger", static_cast<void (CapsuleCollider::*)(bool)>(&CapsuleCollider::SetIsTrigger));
}

// Replaces the samples but not samplesX and samplesZ, so set those first when the grid changes
// size. Sample (x, z) is at z * samplesX + x: with samplesX = 3, (1, 2) is entry 7.
void HeightFieldCollider::SetHeights(const std::vector<float>& h) {
  heights = h;
  ShapeChanged();
}

// Only fields are registered here, and center is not among them. Writing a field does not by
// itself call ShapeChanged.
void HeightFieldCollider::Reflect(host::TypeBuilder<HeightFieldCollider>& t) {
  t.Field<bool>("isTrigger", &HeightFieldCollider::isTrigger)
      .Field("samplesX", &HeightFieldCollider::samplesX)
      .Field("samplesZ", &HeightFieldCollider::samplesZ)
      .Field("width", &HeightFieldCollider::width)
      .Field("depth", &HeightFieldCollider::depth)
      .Field("heights", &HeightFieldCollider::heights);
}

// AsCollider and PhysicsKindOf in physics_internal.h recognise colliders by these registered
// types, so a new kind must be added to both lists as well.
HOST_REGISTER_COMPONENT(BoxCollider)
HOST_REGISTER_COMPONENT(SphereCollider)
HOST_REGISTER_COMPONENT(CapsuleCollider)
HOST_REGISTER_COMPONENT(HeightFieldCollider)

// ---------------------------------------------------------------- rigid body

// Bodies lighter than this behave as this light: a mass of zero or below would divide by zero.
constexpr float kMinMass = 1e-7f;

RigidBody::RigidBody() = default;

// The world is told while body_ and the compound shape still exist, since members are released
// after this runs.
RigidBody::~RigidBody() {
  if (world_) world_->OnComponentRemoved(*this);
}

// The field keeps what was set: with mass = -2 this returns 1e-7 while the field still reads -2.
float RigidBody::Mass() const { return std::max(mass, kMinMass); }

// Non-finite forces and velocities are refused: one would turn the body's pose into NaN for
// good and poison the contacts of everything it touches.
void RigidBody::AddForce(host::Vec3 force) {
  if (!Finite(force)) return;
  // Forces add up: two calls with (1, 0, 0) leave (2, 0, 0) pending.
  pendingForce += force;
  if (world_) world_->QueueForce(*this);
}

void RigidBody::AddTorque(host::Vec3 torque) {
  if (!Finite(torque)) return;
  pendingTorque += torque;
  if (world_) world_->QueueForce(*this);
}

// Bullet holds the current value while the body is simulated; otherwise the stored one answers.
host::Vec3 RigidBody::Velocity() const {
  if (inWorld_ && body_) return FromBt(body_->getLinearVelocity());
  return velocity_;
}

void RigidBody::SetVelocity(host::Vec3 v) {
  if (!Finite(v)) return;
  velocity_ = v;
  // A kinematic body follows its object's transform, so the value is only stored.
  if (inWorld_ && body_ && !isKinematic) {
    body_->setLinearVelocity(ToBt(v));
    // A sleeping body is not moved by Bullet, so without waking it the new velocity would have no
    // effect.
    body_->activate(true);
  }
}

host::Vec3 RigidBody::AngularVelocity() const {
  if (inWorld_ && body_) return FromBt(body_->getAngularVelocity());
  return angularVelocity_;
}

void RigidBody::SetAngularVelocity(host::Vec3 v) {
  if (!Finite(v)) return;
  angularVelocity_ = v;
  if (inWorld_ && body_ && !isKinematic) {
    body_->setAngularVelocity(ToBt(v));
    body_->activate(true);
  }
}

// False also for a body outside the simulation; InSimulation() tells the two cases apart.
bool RigidBody::IsAwake() const { return inWorld_ && body_ && body_->isActive(); }

// The counterpart of ShapeChanged for bodies: setters store their field, then this queues the
// body.
void RigidBody::SettingsChanged() {
  needsRebuild_ = true;
  if (world_) world_->QueueBody(*this);
}

void RigidBody::SetMass(float m) {
  mass = m;
  SettingsChanged();
}
// The velocity setters read the flag directly, so they stop or start reaching Bullet at once,
// before the queued rebuild.
void RigidBody::SetKinematic(bool kinematic) {
  isKinematic = kinematic;
  SettingsChanged();
}
void RigidBody::SetUseGravity(bool use) {
  useGravity = use;
  SettingsChanged();
}
void RigidBody::SetDrag(float d) {
  drag = d;
  SettingsChanged();
}
void RigidBody::SetAngularDrag(float d) {
  angularDrag = d;
  SettingsChanged();
}
void RigidBody::SetFreezeRotation(bool freeze) {
  freezeRotation = freeze;
  SettingsChanged();
}

// Solidity decides which collision groups the body meets, and Bullet takes the group when a body
// is added, so storing the flag alone would not be enough.
void RigidBody::SetSolid(bool s) {
  solid = s;
  SettingsChanged();
}

// Velocities and the awake state go through getters because their current values are in Bullet
// while the body is simulated.
void RigidBody::Reflect(host::TypeBuilder<RigidBody>& t) {
  t.Field("mass", &RigidBody::mass)
      .Field("useGravity", &RigidBody::useGravity)
      .Field("isKinematic", &RigidBody::isKinematic)
      .Field("drag", &RigidBody::drag)
      .Field("angularDrag", &RigidBody::angularDrag)
      .Field("freezeRotation", &RigidBody::freezeRotation)
      .Field("solid", &RigidBody::solid)
      .Field("pendingForce", &RigidBody::pendingForce)
      .Field("pendingTorque", &RigidBody::pendingTorque)
      .Method("AddForce", static_cast<void (RigidBody::*)(host::Vec3)>(&RigidBody::AddForce))
      .Method("AddTorque", static_cast<void (RigidBody::*)(host::Vec3)>(&RigidBody::AddTorque))
      .Method("SetVelocity", static_cast<void (RigidBody::*)(host::Vec3)>(&RigidBody::SetVelocity))
      .Method("SetAngularVelocity", static_cast<void (RigidBody::*)(host::Vec3)>(&RigidBody::SetAngularVelocity))
      .Method("SetMass", &RigidBody::SetMass)
      .Method("SetKinematic", &RigidBody::SetKinematic)
      .Method("SetUseGravity", &RigidBody::SetUseGravity)
      .Method("SetDrag", &RigidBody::SetDrag)
      .Method("SetAngularDrag", &RigidBody::SetAngularDrag)
      .Method("SetFreezeRotation", &RigidBody::SetFreezeRotation)
      .Method("SetSolid", &RigidBody::SetSolid)
      .Property("velocity", static_cast<host::Vec3 (RigidBody::*)() const>(&RigidBody::Velocity))
      .Property("angularVelocity", static_cast<host::Vec3 (RigidBody::*)() const>(&RigidBody::AngularVelocity))
      .Property("awake", &RigidBody::IsAwake);
}

HOST_REGISTER_COMPONENT(RigidBody)

}  // namespace engine
