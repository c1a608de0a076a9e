// Keeping the Bullet world in step with the scene: building shapes, stand-alone colliders
// and bodies from their components and placing them where their objects are.
#include "engine/physics/physics_world.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/component_cast.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_internal.h"

namespace engine {

using namespace physics_internal;

// ---------------------------------------------------------------- keeping in step

void PhysicsWorld::Sync() {
  if (!bt_ || syncing_) return;
  syncing_ = true;
  // Colliders go first, since syncing one can attach it to a body or detach it and queue that body
  // for the second loop. The outer loop repeats until both lists stay empty, and the index loops
  // let a list grow while it is worked off.
  while (!dirtyColliders_.empty() || !dirtyBodies_.empty()) {
    for (size_t i = 0; i < dirtyColliders_.size(); ++i) {
      ColliderBase* c = dirtyColliders_[i];
      c->queued_ = false;
      SyncCollider(*c);
    }
    dirtyColliders_.clear();
    for (size_t i = 0; i < dirtyBodies_.size(); ++i) {
      RigidBody* b = dirtyBodies_[i];
      b->queued_ = false;
      SyncBody(*b);
    }
    dirtyBodies_.clear();
  }
  syncing_ = false;
}

namespace {
// The rigid body a solid collider is built into: the first on its object or the nearest
// ancestor. Trigger volumes and height fields stay objects of their own.
RigidBody* OwningBody(const ColliderBase& c, const PhysicsWorld* world) {
  if (c.IsTrigger() || c.Kind() == ShapeKind::HeightField) return nullptr;
  // The nearest body decides: one that belongs to another world gives nullptr, and the search does
  // not go on above it.
  for (const host::SceneObject* o = &c.Object(); o; o = o->Parent())
    for (host::Component* comp : o->Components())
      if (auto* b = AsBody(comp)) return PhysicsInternal::WorldOf(*b) == world ? b : nullptr;
  return nullptr;
}
}  // namespace

// A rebuild or a change of owner takes the collider out and puts it back; a plain move places it
// again. Inside a body it is not placed here: the body is marked, and RebuildBody lays out its
// colliders.
void PhysicsWorld::SyncCollider(ColliderBase& c) {
  const bool active = c.Object().ActiveInScene();
  // A move may also have been a change of parent, into or out of a body's subtree.
  if (c.poseDirty_ && active && OwningBody(c, this) != c.body_) c.activeChanged_ = true;
  if (c.needsRebuild_ || c.activeChanged_) {
    c.activeChanged_ = false;
    RigidBody* body = active ? OwningBody(c, this) : nullptr;
    const bool rebuild = c.needsRebuild_;
    // A change of active state alone is no reason to start over when the owner is the same and the
    // collider is already placed; a pending move is then handled further down.
    if (!active || rebuild || body != c.body_ || (!body && !c.inWorld_ && !c.reachLeaf_)) {
      // Both removals come before BuildShape, because replacing the shape there would pull it away
      // from a world or body still using it.
      RemoveStandalone(c);
      DetachFromBody(c);
      // needsRebuild_ stays as it is, so a shape change made while inactive is applied when the
      // collider comes back.
      if (!active) {
        c.poseDirty_ = false;
        return;
      }
      if (rebuild || !c.shape_ || !c.Object().LossyScale().ExactlyEquals(c.builtScale_)) BuildShape(c);
      c.needsRebuild_ = false;
      c.poseDirty_ = false;
      if (body) {
        c.body_ = body;
        AddToBody(*body, c);
        body->needsRebuild_ = true;
        QueueBody(*body);
      } else {
        AddStandalone(c);
      }
      return;
    }
  }
  if (!active || !c.poseDirty_) return;
  c.poseDirty_ = false;
  if (c.body_) {
    // Moved relative to its body: the body's shape is laid out again.
    c.body_->needsRebuild_ = true;
    QueueBody(*c.body_);
    return;
  }
  if (!c.Object().LossyScale().ExactlyEquals(c.builtScale_)) {
    RemoveStandalone(c);
    BuildShape(c);
    AddStandalone(c);
    return;
  }
  if (!c.inWorld_ && !c.reachLeaf_) AddStandalone(c);
  else PlaceStandalone(c);
}

void PhysicsWorld::SyncBody(RigidBody& b) {
  const bool active = b.Object().ActiveInScene();
  if (!active) {
    RemoveBodyFromWorld(b);
    b.poseDirty_ = false;
    return;
  }
  if (b.needsRebuild_ || !b.inWorld_) {
    RebuildBody(b);
    return;
  }
  if (!b.poseDirty_) return;
  b.poseDirty_ = false;
  for (ColliderBase* c : b.colliders_)
    if (!c->Object().LossyScale().ExactlyEquals(c->builtScale_)) {
      RebuildBody(b);
      return;
    }
  PlaceBody(b);
}

namespace {
constexpr float kMinExtent = 1e-4f;

float MaxAbs(float a, float b) { return std::max(std::fabs(a), std::fabs(b)); }
// A mirrored or flat size still makes a usable shape: -2 becomes 2, 0 becomes 0.0001, and NaN or
// infinity also becomes 0.0001.
float Clamp(float v) { return std::isfinite(v) ? std::max(std::fabs(v), kMinExtent) : kMinExtent; }
}  // namespace

// Builds the shape from the component's fields and the object's present scale; the old shape must
// be out of Bullet's world by then. builtScale_ records the scale used, and the sync functions
// compare it exactly to find a stale shape.
void PhysicsWorld::BuildShape(ColliderBase& c) {
  const host::Vec3 s = c.Object().LossyScale();
  c.builtScale_ = s;
  c.shapeOffset_ = c.center;
  switch (c.Kind()) {
    case ShapeKind::Box: {
      const auto& box = static_cast<BoxCollider&>(c);
      btVector3 half(Clamp(box.size.x * s.x * 0.5f), Clamp(box.size.y * s.y * 0.5f), Clamp(box.size.z * s.z * 0.5f));
      c.halfExtents_ = FromBt(half);
      NewBox(c, half);
      // Bullet keeps the margin inside the box; it must not exceed the box itself.
      c.shape_->setMargin(std::min(btScalar(0.04), half[half.minAxis()] * btScalar(0.5)));
      break;
    }
    case ShapeKind::Sphere: {
      const auto& sphere = static_cast<SphereCollider&>(c);
      // A sphere cannot stretch, so the largest axis scale counts: (1, -3, 2) gives 3.
      const float scale = std::max(MaxAbs(s.x, s.y), std::fabs(s.z));
      NewSphere(c, Clamp(sphere.radius * scale));
      break;
    }
    case ShapeKind::Capsule: {
      const auto& cap = static_cast<CapsuleCollider&>(c);
      const int axis = (cap.direction >= 0 && cap.direction <= 2) ? cap.direction : 1;
      const float sc[3] = {s.x, s.y, s.z};
      const float radial = MaxAbs(sc[(axis + 1) % 3], sc[(axis + 2) % 3]);
      const float r = Clamp(cap.radius * radial);
      const float total = std::isfinite(cap.height) ? std::fabs(cap.height * sc[axis]) : 0.0f;
      // The component's height includes the round ends while Bullet's does not: height 2 with
      // radius 0.5 leaves a cylinder of 1. A height below twice the radius leaves 0, which is a
      // plain sphere.
      const float cylinder = std::max(0.0f, total - 2 * r);
      if (axis == 0) c.shape_ = KeptPtr<btCollisionShape>(new btCapsuleShapeX(r, cylinder));
      else if (axis == 2) c.shape_ = KeptPtr<btCollisionShape>(new btCapsuleShapeZ(r, cylinder));
      else c.shape_ = KeptPtr<btCollisionShape>(new btCapsuleShape(r, cylinder));
      break;
    }
    case ShapeKind::HeightField: {
      auto& hf = static_cast<HeightFieldCollider&>(c);
      const int nx = std::max(2, hf.samplesX);
      const int nz = std::max(2, hf.samplesZ);
      const size_t n = static_cast<size_t>(nx) * static_cast<size_t>(nz);
      if (hf.samplesX < 2 || hf.samplesZ < 2 || (!hf.heights.empty() && hf.heights.size() != n))
        WriteLog("HeightFieldCollider on " + c.Object().Path() + ": " + std::to_string(hf.heights.size()) +
                 " heights for a grid of " + std::to_string(hf.samplesX) + " x " + std::to_string(hf.samplesZ) +
                 " samples; using " + std::to_string(nx) + " x " + std::to_string(nz) + ", missing heights are 0");
      // Bullet keeps a pointer to these heights rather than a copy, so built_ has to stay in place
      // as long as the shape is used. Missing or non-finite heights become 0 and surplus ones are
      // ignored.
      hf.built_.assign(n, 0.0f);
      for (size_t i = 0; i < n && i < hf.heights.size(); ++i)
        hf.built_[i] = std::isfinite(hf.heights[i]) ? hf.heights[i] : 0.0f;
      const auto [lo, hi] = std::minmax_element(hf.built_.begin(), hf.built_.end());
      const float minH = *lo, maxH = *hi;
      auto shape = std::make_unique<btHeightfieldTerrainShape>(nx, nz, hf.built_.data(), minH, maxH, 1, false);
      const float w = Clamp(hf.width), d = Clamp(hf.depth);
      // Bullet's grid has a spacing of 1, so the two ground axes are scaled by the cell size: a
      // width of 100 with 101 samples gives 1 per cell, times the object's scale.
      shape->setLocalScaling(btVector3(w / static_cast<float>(nx - 1) * Clamp(s.x), Clamp(s.y),
                                       d / static_cast<float>(nz - 1) * Clamp(s.z)));
      c.shape_ = KeptPtr<btCollisionShape>(shape.release());
      // Bullet centres the field on its bounds, middle height included. This is the way from the
      // grid's corner at height 0 to that centre: width 100, depth 60 and heights from 2 to 10
      // give (50, 6, 30), before scale.
      c.shapeOffset_ = host::Vec3(w * 0.5f, (minH + maxH) * 0.5f, d * 0.5f);
      break;
    }
  }
}

// Puts a collider that has no body into either the Bullet world or the out-of-reach tree, never
// both; RemoveStandalone undoes whichever it was. The collision object is kept between the two, so
// its shape and pose are set afresh each time.
void PhysicsWorld::AddStandalone(ColliderBase& c) {
  if (c.inWorld_ || c.reachLeaf_) return;
  const btTransform pose = PhysicsInternal::ColliderPose(c);
  if (!FinitePose(pose)) return;  // joins the world once its object has a real place
  if (!c.standalone_) c.standalone_ = std::make_unique<btCollisionObject>();
  btCollisionObject& obj = *c.standalone_;
  obj.setCollisionShape(c.shape_.get());
  obj.setUserPointer(&c);
  obj.setUserIndex(kOwnerCollider);
  obj.setWorldTransform(pose);
  int flags = btCollisionObject::CF_STATIC_OBJECT;
  if (c.IsTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  obj.setCollisionFlags(flags);
  int group = kGroupStatic;
  if (c.IsTrigger()) {
    // A body on the object itself or anywhere above can carry the trigger along, so it gets the
    // body trigger group and is not put out of reach.
    bool onBody = false;
    for (const host::SceneObject* o = &c.Object(); o && !onBody; o = o->Parent())
      for (host::Component* comp : o->Components())
        if (AsBody(comp)) onBody = true;
    group = onBody ? kGroupBodyTrigger : kGroupStaticTrigger;
  }
  c.group_ = group;
  if (group == kGroupStaticTrigger && c.outOfReach_ && keepZonesOutOfReach_) {
    btVector3 lo, hi;
    c.shape_->getAabb(pose, lo, hi);
    c.reachLeaf_ = bt_->outOfReach.insert(btDbvtVolume::FromMM(lo, hi), &obj);
    return;
  }
  bt_->world.addCollisionObject(&obj, group, MaskFor(group));
  c.inWorld_ = true;
  ++staticsAdded_;
}

void PhysicsWorld::RemoveStandalone(ColliderBase& c) {
  if (c.reachLeaf_) {
    bt_->outOfReach.remove(c.reachLeaf_);
    c.reachLeaf_ = nullptr;
    return;
  }
  if (!c.inWorld_) return;
  bt_->world.removeCollisionObject(c.standalone_.get());
  // Candidates hold bare pointers to collision objects, so pairs naming this one go with it.
  std::erase_if(candidates_, [&](const Candidate& p) { return p.a == c.standalone_.get() || p.b == c.standalone_.get(); });
  c.inWorld_ = false;
}

void PhysicsWorld::PlaceStandalone(ColliderBase& c) {
  if (!c.inWorld_ && !c.reachLeaf_) return;
  const btTransform pose = PhysicsInternal::ColliderPose(c);
  if (!FinitePose(pose)) return;  // an object moved to NaN keeps its collider where it was
  c.standalone_->setWorldTransform(pose);
  if (c.reachLeaf_) {
    btVector3 lo, hi;
    c.shape_->getAabb(pose, lo, hi);
    btDbvtVolume volume = btDbvtVolume::FromMM(lo, hi);
    bt_->outOfReach.update(c.reachLeaf_, volume);
    return;
  }
  bt_->world.updateSingleAabb(c.standalone_.get());
}

void PhysicsWorld::DetachFromBody(ColliderBase& c) {
  if (!c.body_) return;
  RigidBody& b = *c.body_;
  std::erase(b.colliders_, &c);
  c.body_ = nullptr;
  c.childIndex_ = -1;
  // The body must stop using this collider's shape at once: it may be rebuilt or freed.
  if (b.body_ && b.inWorld_) {
    RemoveBodyFromWorld(b);
  }
  // The body has no shape until RebuildBody sets one, and it stays out of the world until then.
  // Its remaining colliders need a new layout, hence the queueing.
  if (b.body_) b.body_->setCollisionShape(nullptr);
  b.needsRebuild_ = true;
  QueueBody(b);
}

void PhysicsWorld::RemoveBodyFromWorld(RigidBody& b) {
  if (!b.inWorld_) return;
  // Bullet holds the live velocities while the body is in the world; saved here, they are given
  // back to a dynamic body by RebuildBody.
  b.velocity_ = FromBt(b.body_->getLinearVelocity());
  b.angularVelocity_ = FromBt(b.body_->getAngularVelocity());
  bt_->world.removeRigidBody(b.body_.get());
  btCollisionObject* obj = b.body_.get();
  std::erase_if(candidates_, [&](const Candidate& p) { return p.a == obj || p.b == obj; });
  b.inWorld_ = false;
}

namespace {
// Drag as a share of the velocity lost each step (scaled by 1 - drag x step), given to
// Bullet as its damping, which scales by (1 - damping) ^ step.
btScalar Damping(float drag) {
  if (!(drag > 0)) return 0;
  // Solves (1 - damping) ^ step = 1 - drag * step for the damping. With a step of 0.02, drag 5
  // would keep 0.9 per step and give 1 - 0.9 ^ 50, about 0.995. Once drag * step reaches 1 the
  // share kept is 0 and the damping 1.
  const double perStep = std::max(0.0, 1.0 - static_cast<double>(drag) * Engine::kFixedStep);
  return static_cast<btScalar>(1.0 - std::pow(perStep, 1.0 / Engine::kFixedStep));
}
}  // namespace

void PhysicsWorld::RebuildBody(RigidBody& b) {
  RemoveBodyFromWorld(b);
  b.needsRebuild_ = false;
  b.poseDirty_ = false;
  b.alone_ = -1;
  host::SceneObject& o = b.Object();
  if (!o.ActiveInScene()) return;

  for (ColliderBase* c : b.colliders_)
    if (!c->shape_ || !c->Object().LossyScale().ExactlyEquals(c->builtScale_)) BuildShape(*c);

  const host::Quat q = o.Rotation().Normalized();
  const btTransform objectPose(ToBt(q), ToBt(o.Position()));
  if (!FinitePose(objectPose)) {  // joins the world once its object has a real place
    b.needsRebuild_ = true;
    return;
  }
  const btTransform toObject = objectPose.inverse();
  btCollisionShape* shape = nullptr;
  btTransform offset = btTransform::getIdentity();
  if (b.colliders_.empty()) {
    if (!b.empty_) b.empty_ = std::make_unique<btEmptyShape>();
    shape = b.empty_.get();
  } else if (b.colliders_.size() == 1) {
    ColliderBase& c = *b.colliders_[0];
    // A single collider's shape is used directly, and Bullet's body frame is then that collider's
    // frame. A collider 1 above the object's origin puts the body's origin 1 above it too.
    offset = toObject * PhysicsInternal::ColliderPose(c);
    c.childIndex_ = -1;
    if (!c.localInBody_) c.localInBody_ = NewTransform();
    c.localInBody_->setIdentity();
    shape = c.shape_.get();
  } else {
    if (!b.compound_) b.compound_ = std::make_unique<btCompoundShape>(false, static_cast<int>(b.colliders_.size()));
    while (b.compound_->getNumChildShapes() > 0) b.compound_->removeChildShapeByIndex(b.compound_->getNumChildShapes() - 1);
    for (size_t i = 0; i < b.colliders_.size(); ++i) {
      ColliderBase& c = *b.colliders_[i];
      // With several colliders the body's frame is the object's own and offset stays identity.
      // Children are added in the order of colliders_, so childIndex_ matches the index in the
      // compound.
      const btTransform local = toObject * PhysicsInternal::ColliderPose(c);
      if (!c.localInBody_) c.localInBody_ = NewTransform();
      *c.localInBody_ = local;
      c.childIndex_ = static_cast<int>(i);
      b.compound_->addChildShape(local, c.shape_.get());
    }
    shape = b.compound_.get();
  }
  if (!b.offset_) b.offset_ = NewTransform();
  *b.offset_ = offset;
  // The two are inverses: object pose * offset_ is Bullet's pose, and Bullet's pose * toObject_ is
  // the object's.
  if (!b.toObject_) b.toObject_ = NewTransform();
  *b.toObject_ = offset.inverse();

  const bool kinematic = b.isKinematic;
  const float mass = kinematic ? 0.0f : b.Mass();
  btVector3 inertia(0, 0, 0);
  if (!kinematic) {
    // An empty shape has no inertia to compute, and Bullet takes zero inertia as a body that
    // cannot be turned, so one without colliders gets 1 on each axis.
    if (b.colliders_.empty()) inertia = btVector3(1, 1, 1);
    else shape->calculateLocalInertia(mass, inertia);
  }
  if (!b.body_) {
    NewBody(b, mass, shape, inertia);
    b.body_->setUserPointer(&b);
    b.body_->setUserIndex(kOwnerBody);
  }
  btRigidBody& rb = *b.body_;
  rb.setCollisionShape(shape);
  rb.setMassProps(mass, inertia);
  // This follows setMassProps, which marks a body of zero mass as static; a kinematic one must
  // carry the kinematic flag instead.
  int flags = rb.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
  if (kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  rb.setCollisionFlags(flags);
  rb.setFlags(b.useGravity && !kinematic ? (rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY) : (rb.getFlags() | BT_DISABLE_WORLD_GRAVITY));
  if (!b.useGravity || kinematic) rb.setGravity(btVector3(0, 0, 0));
  rb.setDamping(Damping(b.drag), Damping(b.angularDrag));
  rb.setAngularFactor(b.freezeRotation ? btVector3(0, 0, 0) : btVector3(1, 1, 1));
  rb.setCenterOfMassTransform(objectPose * offset);
  // A kinematic body's velocity comes from its move since the last step: none yet.
  rb.setInterpolationWorldTransform(objectPose * offset);
  rb.updateInertiaTensor();
  if (kinematic) {
    rb.setLinearVelocity(btVector3(0, 0, 0));
    rb.setAngularVelocity(btVector3(0, 0, 0));
    // A kinematic body's velocity is for the contacts it makes; one that is not solid makes
    // none, so it sleeps: the simulation passes it by, and placing it keeps its bounds.
    rb.forceActivationState(b.solid ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
  } else {
    rb.setLinearVelocity(ToBt(b.velocity_));
    rb.setAngularVelocity(ToBt(b.angularVelocity_));
    rb.forceActivationState(ACTIVE_TAG);
    rb.setDeactivationTime(0);
  }
  const int group = !b.solid ? kGroupGhost : kinematic ? kGroupKinematic : kGroupDynamic;
  bt_->world.addRigidBody(&rb, group, MaskFor(group));
  // Set after addRigidBody, which gives the body the world's own gravity and would overwrite an
  // earlier value.
  if (b.useGravity && !kinematic) rb.setGravity(ToBt(gravity_));
  // PlaceBody compares against these exactly, so the object's raw rotation is stored, not the
  // normalised one.
  b.lastPosition_ = o.Position();
  b.lastRotation_ = o.Rotation();
  b.inWorld_ = true;
}

void PhysicsWorld::PlaceBody(RigidBody& b) {
  if (!b.inWorld_) return;
  host::SceneObject& o = b.Object();
  const host::Vec3 p = o.Position();
  const host::Quat q = o.Rotation();
  btRigidBody& rb = *b.body_;
  if (!b.isKinematic) {
    const bool moved = !p.ExactlyEquals(b.lastPosition_) || q.x != b.lastRotation_.x || q.y != b.lastRotation_.y ||
                       q.z != b.lastRotation_.z || q.w != b.lastRotation_.w;
    if (!moved) return;  // the pose the simulation itself wrote back
  }
  const btTransform pose(ToBt(q.Normalized()), ToBt(p));
  if (!FiniteTransform(pose)) return;  // keeps its last pose
  if (b.isKinematic) {
    // Bullet derives the kinematic body's velocity from the move at the next step.
    rb.setWorldTransform(pose * *b.offset_);
  } else {
    // A dynamic body moved from outside jumps to the new pose and is woken, since a sleeping one
    // would not react to its new surroundings.
    rb.setCenterOfMassTransform(pose * *b.offset_);
    rb.activate(true);
  }
  b.lastPosition_ = p;
  b.lastRotation_ = q;
  bt_->world.updateSingleAabb(&rb);
}

}  // namespace engine
