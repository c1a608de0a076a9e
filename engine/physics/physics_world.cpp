// The Bullet world behind the scene's colliders and bodies: its life cycle, registering
// components, the step and writing poses back. Keeping Bullet in step with the scene is in
// physics_sync.cpp, zone events in physics_zones.cpp, queries in physics_queries.cpp.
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
  scene.ForEachComponent([](host::Component& c) { return AsCollider(&c) || AsBody(&c); },
                         [this](host::Component& c) { Register(c, true); });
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
    c->reachLeaf_ = nullptr;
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
    b->alone_ = -1;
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

// A body or collider coming or going changes what a body on that object moves alone with.
void PhysicsWorld::ForgetAlone(host::SceneObject& o) {
  for (host::Component* comp : o.Components())
    if (auto* b = AsBody(comp)) b->alone_ = -1;
}

void PhysicsWorld::Register(host::Component& comp, bool attaching) {
  if (!attaching && (AsCollider(&comp) || AsBody(&comp))) ForgetAlone(comp.Object());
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
    below_.clear();
    b->Object().GetComponentsInChildren(below_, true);
    for (ColliderBase* c : below_) {
      if (c->world_ != this) continue;
      c->needsRebuild_ = true;
      QueueCollider(*c);
    }
  }
}

void PhysicsWorld::Unregister(host::Component& comp) {
  if (AsCollider(&comp) || AsBody(&comp)) ForgetAlone(comp.Object());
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
    KeepBulletObjects(*c);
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
    KeepBulletObjects(*b);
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
  if (writingBack_ && MovesAlone(o, *writingBack_)) return;
  MarkMoved(o, nullptr);
}

// Whether a pose written back to body `b` on `o` needs nothing else placed: the object has
// nothing below it, `b` is its first body and every collider on it is built into `b`. This
// is what MarkMoved would find, without walking the object. The part about the object's
// components is kept on the body until a body or collider there comes or goes, or the body
// is built again.
bool PhysicsWorld::MovesAlone(const host::SceneObject& o, RigidBody& b) const {
  if (&b.Object() != &o || o.ChildCount() != 0) return false;
  if (b.alone_ < 0) b.alone_ = CollidersAllIn(o, b) ? 1 : 0;
  return b.alone_ == 1;
}

bool PhysicsWorld::CollidersAllIn(const host::SceneObject& o, const RigidBody& b) const {
  bool bodySeen = false;
  for (host::Component* comp : o.Components()) {
    const PhysicsKind kind = PhysicsKindOf(comp);
    if (kind == PhysicsKind::Body && !bodySeen) {
      if (comp != &b) return false;
      bodySeen = true;
    } else if (kind == PhysicsKind::Collider) {
      const auto* c = static_cast<const ColliderBase*>(comp);
      if (c->world_ == this && c->body_ != &b) return false;
    }
  }
  return true;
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
    const btTransform pose = rb->getWorldTransform() * *b->toObject_;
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

}  // namespace engine

namespace engine {
ENGINE_REGISTER_SUBSYSTEM(10, PhysicsWorld)
}  // namespace engine
