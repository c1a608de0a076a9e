// The Bullet world behind the scene's colliders and bodies: building, keeping in step,
// stepping, writing poses back and zone events. Queries are in physics_queries.cpp.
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

namespace {
// The physics kinds of a component, told by its registered type (no RTTI on the frame's path).
ColliderBase* AsCollider(host::Component* c) {
  static const KindSet<ColliderBase, BoxCollider, SphereCollider, CapsuleCollider, HeightFieldCollider> colliders;
  return colliders.Cast(c);
}
RigidBody* AsBody(host::Component* c) {
  static const KindSet<RigidBody, RigidBody> bodies;
  return bodies.Cast(c);
}
}  // namespace

// ---------------------------------------------------------------- life cycle

PhysicsWorld::PhysicsWorld() : query_(std::make_unique<QueryState>()) {}

PhysicsWorld::~PhysicsWorld() { Clear(); }

PhysicsWorld* PhysicsWorld::Current() {
  if (!Engine::HasCurrent()) return nullptr;
  return Engine::Current().Find<PhysicsWorld>();
}

void PhysicsWorld::Attach(Scene& scene) {
  Clear();
  scene_ = &scene;
  bt_ = std::make_unique<Bullet>();
  bt_->world.setGravity(ToBt(gravity_));
  bt_->world.setForceUpdateAllAabbs(false);
  bt_->tracker.world = this;
  bt_->world.getPairCache()->setInternalGhostPairCallback(&bt_->tracker);
  scene.AddObserver(this);
  scene.ForEach([this](host::SceneObject& o) {
    if (o.IsTemplate()) return;
    for (host::Component* c : o.Components()) Register(*c);
  });
}

void PhysicsWorld::Detach(Scene& scene) {
  scene.RemoveObserver(this);
  Clear();
}

void PhysicsWorld::Clear() {
  if (bt_) {
    for (ColliderBase* c : colliders_)
      if (c->inWorld_) bt_->world.removeCollisionObject(c->standalone_.get());
    for (RigidBody* b : bodies_)
      if (b->inWorld_) bt_->world.removeRigidBody(b->body_.get());
  }
  for (ColliderBase* c : colliders_) {
    c->world_ = nullptr;
    c->inWorld_ = false;
    c->queued_ = false;
    c->body_ = nullptr;
    c->childIndex_ = -1;
    c->needsRebuild_ = true;
  }
  for (RigidBody* b : bodies_) {
    if (b->inWorld_) {
      b->velocity_ = FromBt(b->body_->getLinearVelocity());
      b->angularVelocity_ = FromBt(b->body_->getAngularVelocity());
    }
    b->world_ = nullptr;
    b->inWorld_ = false;
    b->queued_ = false;
    b->forceQueued_ = false;
    b->colliders_.clear();
    b->needsRebuild_ = true;
    // The body's shape may be a collider's; drop the reference before either goes away.
    if (b->body_) b->body_->setCollisionShape(nullptr);
  }
  colliders_.clear();
  bodies_.clear();
  dirtyColliders_.clear();
  dirtyBodies_.clear();
  forcedBodies_.clear();
  candidates_.clear();
  overlaps_.clear();
  events_.clear();
  eventCursor_ = 0;
  bt_.reset();
  scene_ = nullptr;
}

void PhysicsWorld::OnComponentAdded(host::Component& c) {
  if (bt_ && !c.Object().IsTemplate()) Register(c);
}

void PhysicsWorld::OnComponentRemoved(host::Component& c) { Unregister(c); }

void PhysicsWorld::Register(host::Component& comp) {
  if (auto* c = AsCollider(&comp)) {
    if (c->world_ == this) return;
    c->world_ = this;
    c->needsRebuild_ = true;
    c->index_ = colliders_.size();
    colliders_.push_back(c);
    QueueCollider(*c);
  } else if (auto* b = AsBody(&comp)) {
    if (b->world_ == this) return;
    b->world_ = this;
    b->needsRebuild_ = true;
    b->index_ = bodies_.size();
    bodies_.push_back(b);
    QueueBody(*b);
    if (b->pendingForce.SqrMagnitude() > 0 || b->pendingTorque.SqrMagnitude() > 0) QueueForce(*b);
    // Colliders below it now belong to it.
    std::vector<ColliderBase*> below;
    b->Object().GetComponentsInChildren(below, true);
    for (ColliderBase* c : below) {
      if (c->world_ != this) continue;
      c->needsRebuild_ = true;
      QueueCollider(*c);
    }
  }
}

void PhysicsWorld::Unregister(host::Component& comp) {
  if (auto* c = AsCollider(&comp)) {
    if (c->world_ != this) return;
    DropPairsOf(*c);
    RemoveStandalone(*c);
    DetachFromBody(*c);
    if (c->queued_) std::erase(dirtyColliders_, c);
    colliders_[c->index_] = colliders_.back();
    colliders_[c->index_]->index_ = c->index_;
    colliders_.pop_back();
    c->queued_ = false;
    c->world_ = nullptr;
    c->needsRebuild_ = true;
  } else if (auto* b = AsBody(&comp)) {
    if (b->world_ != this) return;
    RemoveBodyFromWorld(*b);
    for (ColliderBase* c : b->colliders_) {
      c->body_ = nullptr;
      c->childIndex_ = -1;
      c->needsRebuild_ = true;
      QueueCollider(*c);
    }
    b->colliders_.clear();
    if (b->body_) b->body_->setCollisionShape(nullptr);
    if (b->queued_) std::erase(dirtyBodies_, b);
    if (b->forceQueued_) std::erase(forcedBodies_, b);
    bodies_[b->index_] = bodies_.back();
    bodies_[b->index_]->index_ = b->index_;
    bodies_.pop_back();
    b->queued_ = b->forceQueued_ = false;
    b->world_ = nullptr;
    b->needsRebuild_ = true;
  }
}

void PhysicsWorld::QueueCollider(ColliderBase& c) {
  if (c.world_ != this || c.queued_) return;
  c.queued_ = true;
  dirtyColliders_.push_back(&c);
}

void PhysicsWorld::QueueBody(RigidBody& b) {
  if (b.world_ != this || b.queued_) return;
  b.queued_ = true;
  dirtyBodies_.push_back(&b);
}

void PhysicsWorld::QueueForce(RigidBody& b) {
  if (b.world_ != this || b.forceQueued_) return;
  b.forceQueued_ = true;
  forcedBodies_.push_back(&b);
}

void PhysicsWorld::OnActiveInSceneChanged(host::SceneObject& o) {
  if (!bt_) return;
  for (host::Component* comp : o.Components()) {
    if (auto* c = AsCollider(comp)) {
      c->activeChanged_ = true;
      QueueCollider(*c);
    } else if (auto* b = AsBody(comp)) {
      if (b->Object().ActiveInScene() != b->inWorld_) b->needsRebuild_ = true;
      QueueBody(*b);
    }
  }
}

void PhysicsWorld::OnTransformChanged(host::SceneObject& o) {
  if (!bt_ || !o.ActiveInScene()) return;
  MarkMoved(o, nullptr);
}

// Queues what the move of `o` (and so of its subtree) affects. `bodyWithin` is the nearest
// body at or above `o` inside the moved subtree: its colliders move rigidly with it.
void PhysicsWorld::MarkMoved(host::SceneObject& o, RigidBody* bodyWithin) {
  const auto& comps = o.Components();
  for (host::Component* comp : comps)
    if (auto* b = AsBody(comp)) {
      if (b->world_ == this && b != writingBack_) {
        b->poseDirty_ = true;
        QueueBody(*b);
      }
      bodyWithin = b;
      break;
    }
  for (host::Component* comp : comps)
    if (auto* c = AsCollider(comp)) {
      if (c->world_ != this) continue;
      if (c->body_ && c->body_ == bodyWithin) continue;  // goes with its body
      c->poseDirty_ = true;
      QueueCollider(*c);
    }
  for (int i = 0; i < o.ChildCount(); ++i) {
    host::SceneObject* child = o.Child(i);
    if (child->ActiveInScene()) MarkMoved(*child, bodyWithin);
  }
}

// ---------------------------------------------------------------- keeping in step

void PhysicsWorld::Sync() {
  if (!bt_ || syncing_) return;
  syncing_ = true;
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
  for (const host::SceneObject* o = &c.Object(); o; o = o->Parent())
    for (host::Component* comp : o->Components())
      if (auto* b = AsBody(comp)) return PhysicsInternal::WorldOf(*b) == world ? b : nullptr;
  return nullptr;
}
}  // namespace

void PhysicsWorld::SyncCollider(ColliderBase& c) {
  const bool active = c.Object().ActiveInScene();
  // A move may also have been a change of parent, into or out of a body's subtree.
  if (c.poseDirty_ && active && OwningBody(c, this) != c.body_) c.activeChanged_ = true;
  if (c.needsRebuild_ || c.activeChanged_) {
    c.activeChanged_ = false;
    RigidBody* body = active ? OwningBody(c, this) : nullptr;
    const bool rebuild = c.needsRebuild_;
    if (!active || rebuild || body != c.body_ || (!body && !c.inWorld_)) {
      RemoveStandalone(c);
      DetachFromBody(c);
      if (!active) {
        c.poseDirty_ = false;
        return;
      }
      if (rebuild || !c.shape_ || !c.Object().LossyScale().ExactlyEquals(c.builtScale_)) BuildShape(c);
      c.needsRebuild_ = false;
      c.poseDirty_ = false;
      if (body) {
        c.body_ = body;
        body->colliders_.push_back(&c);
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
  if (!c.inWorld_) AddStandalone(c);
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
float Clamp(float v) { return std::isfinite(v) ? std::max(std::fabs(v), kMinExtent) : kMinExtent; }
}  // namespace

void PhysicsWorld::BuildShape(ColliderBase& c) {
  const host::Vec3 s = c.Object().LossyScale();
  c.builtScale_ = s;
  c.shapeOffset_ = c.center;
  switch (c.Kind()) {
    case ShapeKind::Box: {
      const auto& box = static_cast<BoxCollider&>(c);
      btVector3 half(Clamp(box.size.x * s.x * 0.5f), Clamp(box.size.y * s.y * 0.5f), Clamp(box.size.z * s.z * 0.5f));
      c.halfExtents_ = FromBt(half);
      auto shape = std::make_unique<btBoxShape>(half);
      // Bullet keeps the margin inside the box; it must not exceed the box itself.
      shape->setMargin(std::min(btScalar(0.04), half[half.minAxis()] * btScalar(0.5)));
      c.shape_ = std::move(shape);
      break;
    }
    case ShapeKind::Sphere: {
      const auto& sphere = static_cast<SphereCollider&>(c);
      const float scale = std::max(MaxAbs(s.x, s.y), std::fabs(s.z));
      c.shape_ = std::make_unique<btSphereShape>(Clamp(sphere.radius * scale));
      break;
    }
    case ShapeKind::Capsule: {
      const auto& cap = static_cast<CapsuleCollider&>(c);
      const int axis = (cap.direction >= 0 && cap.direction <= 2) ? cap.direction : 1;
      const float sc[3] = {s.x, s.y, s.z};
      const float radial = MaxAbs(sc[(axis + 1) % 3], sc[(axis + 2) % 3]);
      const float r = Clamp(cap.radius * radial);
      const float total = std::isfinite(cap.height) ? std::fabs(cap.height * sc[axis]) : 0.0f;
      const float cylinder = std::max(0.0f, total - 2 * r);
      if (axis == 0) c.shape_ = std::make_unique<btCapsuleShapeX>(r, cylinder);
      else if (axis == 2) c.shape_ = std::make_unique<btCapsuleShapeZ>(r, cylinder);
      else c.shape_ = std::make_unique<btCapsuleShape>(r, cylinder);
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
      hf.built_.assign(n, 0.0f);
      for (size_t i = 0; i < n && i < hf.heights.size(); ++i)
        hf.built_[i] = std::isfinite(hf.heights[i]) ? hf.heights[i] : 0.0f;
      const auto [lo, hi] = std::minmax_element(hf.built_.begin(), hf.built_.end());
      const float minH = *lo, maxH = *hi;
      auto shape = std::make_unique<btHeightfieldTerrainShape>(nx, nz, hf.built_.data(), minH, maxH, 1, false);
      const float w = Clamp(hf.width), d = Clamp(hf.depth);
      shape->setLocalScaling(btVector3(w / static_cast<float>(nx - 1) * Clamp(s.x), Clamp(s.y),
                                       d / static_cast<float>(nz - 1) * Clamp(s.z)));
      c.shape_ = std::move(shape);
      c.shapeOffset_ = host::Vec3(w * 0.5f, (minH + maxH) * 0.5f, d * 0.5f);
      break;
    }
  }
}

void PhysicsWorld::AddStandalone(ColliderBase& c) {
  if (c.inWorld_) return;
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
    bool onBody = false;
    for (const host::SceneObject* o = &c.Object(); o && !onBody; o = o->Parent())
      for (host::Component* comp : o->Components())
        if (AsBody(comp)) onBody = true;
    group = onBody ? kGroupBodyTrigger : kGroupStaticTrigger;
  }
  c.group_ = group;
  bt_->world.addCollisionObject(&obj, group, MaskFor(group));
  c.inWorld_ = true;
  ++staticsAdded_;
}

void PhysicsWorld::RemoveStandalone(ColliderBase& c) {
  if (!c.inWorld_) return;
  bt_->world.removeCollisionObject(c.standalone_.get());
  std::erase_if(candidates_, [&](const Candidate& p) { return p.a == c.standalone_.get() || p.b == c.standalone_.get(); });
  c.inWorld_ = false;
}

void PhysicsWorld::PlaceStandalone(ColliderBase& c) {
  if (!c.inWorld_) return;
  const btTransform pose = PhysicsInternal::ColliderPose(c);
  if (!FinitePose(pose)) return;  // an object moved to NaN keeps its collider where it was
  c.standalone_->setWorldTransform(pose);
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
  if (b.body_) b.body_->setCollisionShape(nullptr);
  b.needsRebuild_ = true;
  QueueBody(b);
}

void PhysicsWorld::RemoveBodyFromWorld(RigidBody& b) {
  if (!b.inWorld_) return;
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
  const double perStep = std::max(0.0, 1.0 - static_cast<double>(drag) * Engine::kFixedStep);
  return static_cast<btScalar>(1.0 - std::pow(perStep, 1.0 / Engine::kFixedStep));
}
}  // namespace

void PhysicsWorld::RebuildBody(RigidBody& b) {
  RemoveBodyFromWorld(b);
  b.needsRebuild_ = false;
  b.poseDirty_ = false;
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
    offset = toObject * PhysicsInternal::ColliderPose(c);
    c.childIndex_ = -1;
    if (!c.localInBody_) c.localInBody_ = std::make_unique<btTransform>();
    c.localInBody_->setIdentity();
    shape = c.shape_.get();
  } else {
    if (!b.compound_) b.compound_ = std::make_unique<btCompoundShape>(false, static_cast<int>(b.colliders_.size()));
    while (b.compound_->getNumChildShapes() > 0) b.compound_->removeChildShapeByIndex(b.compound_->getNumChildShapes() - 1);
    for (size_t i = 0; i < b.colliders_.size(); ++i) {
      ColliderBase& c = *b.colliders_[i];
      const btTransform local = toObject * PhysicsInternal::ColliderPose(c);
      if (!c.localInBody_) c.localInBody_ = std::make_unique<btTransform>();
      *c.localInBody_ = local;
      c.childIndex_ = static_cast<int>(i);
      b.compound_->addChildShape(local, c.shape_.get());
    }
    shape = b.compound_.get();
  }
  if (!b.offset_) b.offset_ = std::make_unique<btTransform>();
  *b.offset_ = offset;

  const bool kinematic = b.isKinematic;
  const float mass = kinematic ? 0.0f : b.Mass();
  btVector3 inertia(0, 0, 0);
  if (!kinematic) {
    if (b.colliders_.empty()) inertia = btVector3(1, 1, 1);
    else shape->calculateLocalInertia(mass, inertia);
  }
  if (!b.body_) {
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    b.body_ = std::make_unique<btRigidBody>(info);
    b.body_->setUserPointer(&b);
    b.body_->setUserIndex(kOwnerBody);
  }
  btRigidBody& rb = *b.body_;
  rb.setCollisionShape(shape);
  rb.setMassProps(mass, inertia);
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
    rb.forceActivationState(DISABLE_DEACTIVATION);
  } else {
    rb.setLinearVelocity(ToBt(b.velocity_));
    rb.setAngularVelocity(ToBt(b.angularVelocity_));
    rb.forceActivationState(ACTIVE_TAG);
    rb.setDeactivationTime(0);
  }
  const int group = kinematic ? kGroupKinematic : kGroupDynamic;
  bt_->world.addRigidBody(&rb, group, MaskFor(group));
  if (b.useGravity && !kinematic) rb.setGravity(ToBt(gravity_));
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
  if (!FinitePose(btTransform(ToBt(q.Normalized()), ToBt(p)))) return;  // keeps its last pose
  if (b.isKinematic) {
    // Bullet derives the kinematic body's velocity from the move at the next step.
    rb.setWorldTransform(btTransform(ToBt(q.Normalized()), ToBt(p)) * *b.offset_);
  } else {
    const bool moved = !p.ExactlyEquals(b.lastPosition_) || q.x != b.lastRotation_.x || q.y != b.lastRotation_.y ||
                       q.z != b.lastRotation_.z || q.w != b.lastRotation_.w;
    if (!moved) return;  // the pose the simulation itself wrote back
    rb.setCenterOfMassTransform(btTransform(ToBt(q.Normalized()), ToBt(p)) * *b.offset_);
    rb.activate(true);
  }
  b.lastPosition_ = p;
  b.lastRotation_ = q;
  bt_->world.updateSingleAabb(&rb);
}

int PhysicsWorld::ObjectsInWorld() const { return bt_ ? bt_->world.getNumCollisionObjects() : 0; }

void PhysicsWorld::WriteLog(const std::string& line) {
  if (Engine::HasCurrent()) Engine::Current().WriteLog(line);
}

// ---------------------------------------------------------------- the step

void PhysicsWorld::PhysicsStep(Scene& scene, float step) {
  if (!bt_ || &scene != scene_) return;
  Sync();
  for (RigidBody* b : forcedBodies_) {
    b->forceQueued_ = false;
    if (b->inWorld_ && !b->isKinematic) {
      btRigidBody& rb = *b->body_;
      // Plain force mode: Bullet integrates velocity += force / mass x step and
      // angular velocity += inverse inertia x torque x step over this one step.
      rb.applyCentralForce(ToBt(b->pendingForce));
      rb.applyTorque(ToBt(b->pendingTorque));
      rb.activate(true);
    }
    b->pendingForce = host::Vec3();
    b->pendingTorque = host::Vec3();
  }
  forcedBodies_.clear();
  // One step of exactly `step` seconds, no sub-stepping or interpolation.
  bt_->world.stepSimulation(step, 0, step);
  // Colliders that stay put move to Bullet's tree of still objects over the next two steps,
  // inserted one by one; when a thousand or more arrived at once (a scene loaded, a big
  // part of it shown) the tree is rebuilt balanced, so queries and moving bodies search it
  // quickly.
  if (staticsAdded_ >= kRebalanceAfter) rebalanceIn_ = 2;
  staticsAdded_ = 0;
  // Top-down with small leaf groups: 50,000 colliders take about 20 ms, once.
  if (rebalanceIn_ > 0 && --rebalanceIn_ == 0) bt_->broadphase.m_sets[1].optimizeTopDown(8);
  WriteBack();
  Sync();
  UpdateZones(scene);
}

// No simulation: the colliders take their objects' places and the pairs the broadphase
// knows are tested where they are now (the broadphase itself is left to the next step, so
// a zone entered by something it has not yet paired with is seen at that step).
void PhysicsWorld::ZonesWithoutStep(Scene& scene) {
  if (!bt_ || &scene != scene_) return;
  Sync();
  UpdateZones(scene, /*currentBounds=*/true);
}

void PhysicsWorld::WriteBack() {
  const auto& list = static_cast<World&>(bt_->world).Bodies();
  for (int i = 0; i < list.size(); ++i) {
    btRigidBody* rb = list[i];
    if (rb->isStaticOrKinematicObject() || !rb->isActive()) continue;
    auto* b = static_cast<RigidBody*>(rb->getUserPointer());
    const btTransform pose = rb->getWorldTransform() * b->offset_->inverse();
    const btQuaternion r = pose.getRotation();
    host::SceneObject& o = b->Object();
    // The body itself already has this pose: only what hangs below it needs placing.
    writingBack_ = b;
    o.SetPositionAndRotation(FromBt(pose.getOrigin()), host::Quat(r.x(), r.y(), r.z(), r.w()));
    writingBack_ = nullptr;
    b->lastPosition_ = o.Position();
    b->lastRotation_ = o.Rotation();
  }
}

// ---------------------------------------------------------------- zones

void PhysicsWorld::PairAdded(btBroadphaseProxy* pa, btBroadphaseProxy* pb) {
  auto* a = static_cast<const btCollisionObject*>(pa->m_clientObject);
  auto* b = static_cast<const btCollisionObject*>(pb->m_clientObject);
  const int ga = pa->m_collisionFilterGroup, gb = pb->m_collisionFilterGroup;
  if (!((ga | gb) & (kGroupStaticTrigger | kGroupBodyTrigger))) return;
  for (const Candidate& c : candidates_)
    if ((c.a == a && c.b == b) || (c.a == b && c.b == a)) return;
  candidates_.push_back({a, b});
}

void PhysicsWorld::PairRemoved(btBroadphaseProxy* pa, btBroadphaseProxy* pb) {
  auto* a = static_cast<const btCollisionObject*>(pa->m_clientObject);
  auto* b = static_cast<const btCollisionObject*>(pb->m_clientObject);
  for (size_t i = 0; i < candidates_.size(); ++i) {
    const Candidate& c = candidates_[i];
    if ((c.a == a && c.b == b) || (c.a == b && c.b == a)) {
      candidates_.erase(candidates_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

namespace {
// The collider of a Bullet object, or of one child of a body's compound shape.
ColliderBase* ColliderOf(const btCollisionObjectWrapper* w) {
  const btCollisionObject* o = w->getCollisionObject();
  if (o->getUserIndex() == kOwnerCollider) return static_cast<ColliderBase*>(o->getUserPointer());
  auto* b = static_cast<RigidBody*>(o->getUserPointer());
  const auto& list = PhysicsInternal::Colliders(*b);
  if (list.empty()) return nullptr;
  if (list.size() == 1) return list[0];
  const int i = w->m_index;
  return (i >= 0 && static_cast<size_t>(i) < list.size()) ? list[static_cast<size_t>(i)] : nullptr;
}

constexpr btScalar kTouchTolerance = 1e-3f;

// Pairs of spheres and boxes are tested here exactly; others go to Bullet.
bool Analytic(const ColliderBase& a, const ColliderBase& b) {
  return a.Kind() == ShapeKind::Sphere || b.Kind() == ShapeKind::Sphere ||
         (a.Kind() == ShapeKind::Box && b.Kind() == ShapeKind::Box);
}

// Separating-axis test of two boxes (half extents, poses); touching counts as overlapping.
bool BoxesOverlap(const btVector3& ha, const btTransform& A, const btVector3& hb, const btTransform& B) {
  const btMatrix3x3 R = A.getBasis().transposeTimes(B.getBasis());
  const btVector3 t = A.getBasis().transpose() * (B.getOrigin() - A.getOrigin());
  constexpr btScalar eps = btScalar(1e-6);
  constexpr btScalar tol = btScalar(1e-5);
  btScalar absR[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) absR[i][j] = std::fabs(R[i][j]) + eps;
  for (int i = 0; i < 3; ++i) {
    const btScalar rb = hb[0] * absR[i][0] + hb[1] * absR[i][1] + hb[2] * absR[i][2];
    if (std::fabs(t[i]) > ha[i] + rb + tol) return false;
  }
  for (int j = 0; j < 3; ++j) {
    const btScalar ra = ha[0] * absR[0][j] + ha[1] * absR[1][j] + ha[2] * absR[2][j];
    if (std::fabs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) > ra + hb[j] + tol) return false;
  }
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      const btScalar ra = ha[i1] * absR[i2][j] + ha[i2] * absR[i1][j];
      const btScalar rb = hb[j1] * absR[i][j2] + hb[j2] * absR[i][j1];
      if (std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) > ra + rb + tol) return false;
    }
  }
  return true;
}

bool AnalyticOverlap(const ColliderBase& a, const ColliderBase& b) {
  const btTransform pa = PhysicsInternal::BuiltPose(a), pb = PhysicsInternal::BuiltPose(b);
  if (a.Kind() == ShapeKind::Sphere)
    return SphereTouchesCollider(b, pb, pa.getOrigin(), static_cast<const btSphereShape*>(PhysicsInternal::Shape(a))->getRadius());
  if (b.Kind() == ShapeKind::Sphere)
    return SphereTouchesCollider(a, pa, pb.getOrigin(), static_cast<const btSphereShape*>(PhysicsInternal::Shape(b))->getRadius());
  return BoxesOverlap(PhysicsInternal::BoxHalf(a), pa, PhysicsInternal::BoxHalf(b), pb);
}

bool MayReport(const ColliderBase& a, const ColliderBase& b) {
  return &a != &b && (a.IsTrigger() || b.IsTrigger()) && a.IsLive() && b.IsLive();
}

// Bullet's contact test for the pairs of shapes not tested above.
struct ZoneContacts : btCollisionWorld::ContactResultCallback {
  std::vector<ColliderPair>* out = nullptr;
  size_t first = 0;  // where this candidate's pairs begin in out
  btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    // Bullet also reports points a little apart; touching or overlapping counts.
    if (point.getDistance() > kTouchTolerance) return 0;
    ColliderBase* a = ColliderOf(w0);
    ColliderBase* b = ColliderOf(w1);
    if (!a || !b || !MayReport(*a, *b) || Analytic(*a, *b)) return 0;
    for (size_t i = first; i < out->size(); ++i) {
      const ColliderPair& f = (*out)[i];
      if ((f.a == a && f.b == b) || (f.a == b && f.b == a)) return 0;
    }
    out->push_back({a, b});
    return 0;
  }
};

// The colliders of one side of a candidate: a stand-alone collider, or a body's colliders.
const ColliderBase* const* SideOf(const btCollisionObject* o, size_t& n, ColliderBase*& single) {
  if (o->getUserIndex() == kOwnerCollider) {
    single = static_cast<ColliderBase*>(o->getUserPointer());
    n = 1;
    return &single;
  }
  const auto& list = PhysicsInternal::Colliders(*static_cast<const RigidBody*>(o->getUserPointer()));
  n = list.size();
  return list.data();
}
}  // namespace

void PhysicsWorld::UpdateZones(Scene& scene, bool currentBounds) {
  found_.clear();
  ZoneContacts cb;
  cb.out = &found_;
  // Above zero, so compound bodies test their children for closest points too (their contact
  // algorithms would ask the dispatcher, which keeps triggers out of the solver).
  cb.m_closestDistanceThreshold = kTouchTolerance;
  for (size_t i = 0; i < candidates_.size(); ++i) {
    const Candidate pair = candidates_[i];
    // The broadphase keeps pairs whose padded bounds overlap; the exact bounds rule out most.
    const btBroadphaseProxy* pa = pair.a->getBroadphaseHandle();
    const btBroadphaseProxy* pb = pair.b->getBroadphaseHandle();
    if (currentBounds) {
      // Between steps the broadphase's bounds are where the objects were at the last step.
      btVector3 amin, amax, bmin, bmax;
      pair.a->getCollisionShape()->getAabb(pair.a->getWorldTransform(), amin, amax);
      pair.b->getCollisionShape()->getAabb(pair.b->getWorldTransform(), bmin, bmax);
      if (!TestAabbAgainstAabb2(amin, amax, bmin, bmax)) continue;
    } else if (pa && pb && !TestAabbAgainstAabb2(pa->m_aabbMin, pa->m_aabbMax, pb->m_aabbMin, pb->m_aabbMax)) {
      continue;
    }
    size_t na = 0, nb = 0;
    ColliderBase *sa = nullptr, *sb = nullptr;
    const ColliderBase* const* ca = SideOf(pair.a, na, sa);
    const ColliderBase* const* cbs = SideOf(pair.b, nb, sb);
    bool needBullet = false;
    for (size_t x = 0; x < na; ++x)
      for (size_t y = 0; y < nb; ++y) {
        auto* a = const_cast<ColliderBase*>(ca[x]);
        auto* b = const_cast<ColliderBase*>(cbs[y]);
        if (!MayReport(*a, *b)) continue;
        if (!Analytic(*a, *b)) needBullet = true;
        else if (AnalyticOverlap(*a, *b)) found_.push_back({a, b});
      }
    if (needBullet) {
      cb.first = found_.size();
      bt_->world.contactPairTest(const_cast<btCollisionObject*>(pair.a), const_cast<btCollisionObject*>(pair.b), cb);
    }
  }
  // Exits first, then entries, so a zone left and another entered in one step are seen in
  // that order; each in the order the pairs were first seen.
  events_.clear();
  eventCursor_ = 0;
  fresh_.clear();
  // Each pair found is matched against the first known overlap of the same two colliders.
  overlapIndex_.Reset(overlaps_.size());
  for (size_t i = 0; i < overlaps_.size(); ++i) {
    overlaps_[i].seen = false;
    overlapIndex_.Add(overlaps_[i].a, overlaps_[i].b, i);
  }
  for (const ColliderPair& f : found_) {
    const size_t known = overlapIndex_.Find(f.a, f.b);
    if (known != PairIndex::kNone) overlaps_[known].seen = true;
    else fresh_.push_back(f);
  }
  size_t w = 0;
  for (size_t i = 0; i < overlaps_.size(); ++i) {
    if (overlaps_[i].seen) overlaps_[w++] = overlaps_[i];
    else events_.push_back({overlaps_[i].a, overlaps_[i].b, false});
  }
  overlaps_.resize(w);
  for (const ColliderPair& f : fresh_) {
    overlaps_.push_back({f.a, f.b, true});
    events_.push_back({f.a, f.b, true});
  }
  if (events_.empty()) return;

  dispatching_ = true;
  for (eventCursor_ = 0; eventCursor_ < events_.size(); ++eventCursor_) {
    // Hooks may destroy colliders; DropPairsOf clears them from the events still to come.
    if (!events_[eventCursor_].a || !events_[eventCursor_].b) continue;
    {
      const ZoneEvent e = events_[eventCursor_];
      if (e.enter) scene.DispatchZoneEnter(e.a->Object(), *e.b);
      else scene.DispatchZoneExit(e.a->Object(), *e.b);
    }
    const ZoneEvent e = events_[eventCursor_];
    if (!e.a || !e.b) continue;
    if (e.enter) scene.DispatchZoneEnter(e.b->Object(), *e.a);
    else scene.DispatchZoneExit(e.b->Object(), *e.a);
  }
  dispatching_ = false;
  events_.clear();
  eventCursor_ = 0;
}

void PhysicsWorld::DropPairsOf(ColliderBase& c) {
  std::erase_if(overlaps_, [&](const Overlap& o) { return o.a == &c || o.b == &c; });
  std::erase_if(found_, [&](const ColliderPair& o) { return o.a == &c || o.b == &c; });
  std::erase_if(fresh_, [&](const ColliderPair& o) { return o.a == &c || o.b == &c; });
  for (size_t i = eventCursor_; i < events_.size(); ++i)
    if (events_[i].a == &c || events_[i].b == &c) events_[i].a = events_[i].b = nullptr;
}

}  // namespace engine

namespace engine {
ENGINE_REGISTER_SUBSYSTEM(10, PhysicsWorld)
}  // namespace engine
