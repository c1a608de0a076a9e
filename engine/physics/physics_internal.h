#pragma once
// Shared helpers of the physics world's .cpp files: Bullet conversions, collision groups
// and access to the components' engine bookkeeping.
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <vector>

#include "engine/core/component_cast.h"
#include "engine/physics/physics_components.h"
#include "engine/physics/sparing_broadphase.h"
#include "host/math.h"

namespace engine {
namespace physics_internal {

// What a Bullet object's user pointer refers to.
enum : int { kOwnerCollider = 1, kOwnerBody = 2 };

// Collision filter groups. Pairs form only where something can happen: a dynamic body
// meets anything solid; a trigger volume meets anything that moves or belongs to a body.
// Static colliders never pair with each other or with static triggers.
enum : int {
  kGroupStatic = 1 << 6,
  kGroupStaticTrigger = 1 << 7,
  kGroupDynamic = 1 << 8,
  kGroupKinematic = 1 << 9,
  kGroupBodyTrigger = 1 << 10,
  kGroupGhost = 1 << 11,  // bodies that are not solid: only trigger volumes meet them
};

inline int MaskFor(int group) {
  switch (group) {
    case kGroupStatic: return kGroupDynamic | kGroupBodyTrigger;
    case kGroupStaticTrigger: return kGroupDynamic | kGroupKinematic | kGroupBodyTrigger | kGroupGhost;
    case kGroupDynamic: return kGroupStatic | kGroupStaticTrigger | kGroupDynamic | kGroupKinematic | kGroupBodyTrigger;
    case kGroupKinematic: return kGroupStaticTrigger | kGroupDynamic | kGroupBodyTrigger;
    case kGroupBodyTrigger:
      return kGroupStatic | kGroupStaticTrigger | kGroupDynamic | kGroupKinematic | kGroupBodyTrigger | kGroupGhost;
    case kGroupGhost: return kGroupStaticTrigger | kGroupBodyTrigger;
    default: return 0;
  }
}

inline btVector3 ToBt(host::Vec3 v) { return btVector3(v.x, v.y, v.z); }
inline btQuaternion ToBt(host::Quat q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline host::Vec3 FromBt(const btVector3& v) { return host::Vec3(v.x(), v.y(), v.z()); }

inline bool FinitePose(const btTransform& t) {
  const btVector3& p = t.getOrigin();
  const btQuaternion q = t.getRotation();
  return std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()) && std::isfinite(q.x()) &&
         std::isfinite(q.y()) && std::isfinite(q.z()) && std::isfinite(q.w());
}

// FinitePose for a transform built from a normalized quaternion (its matrix is a rotation),
// without turning the matrix back into a quaternion.
inline bool FiniteTransform(const btTransform& t) {
  const btVector3& p = t.getOrigin();
  if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(p.z())) return false;
  for (int i = 0; i < 3; ++i) {
    const btVector3& row = t.getBasis()[i];
    if (!std::isfinite(row.x()) || !std::isfinite(row.y()) || !std::isfinite(row.z())) return false;
  }
  return true;
}

// The physics kinds of a component, told by its registered type (no RTTI on the frame's path).
inline ColliderBase* AsCollider(host::Component* c) {
  static const KindSet<ColliderBase, BoxCollider, SphereCollider, CapsuleCollider, HeightFieldCollider> colliders;
  return colliders.Cast(c);
}
inline RigidBody* AsBody(host::Component* c) {
  static const KindSet<RigidBody, RigidBody> bodies;
  return bodies.Cast(c);
}
// Both questions at once, with one look at the component's type.
enum class PhysicsKind { Other, Body, Collider };
inline PhysicsKind PhysicsKindOf(host::Component* c) {
  static const host::ComponentType* const types[] = {RegisteredType<RigidBody>(), RegisteredType<BoxCollider>(),
                                                     RegisteredType<SphereCollider>(), RegisteredType<CapsuleCollider>(),
                                                     RegisteredType<HeightFieldCollider>()};
  const host::ComponentType* type = host::EngineAccess::Type(*c);
  if (!type) return PhysicsKind::Other;
  if (type == types[0]) return PhysicsKind::Body;
  for (int i = 1; i < 5; ++i)
    if (type == types[i]) return PhysicsKind::Collider;
  return PhysicsKind::Other;
}

}  // namespace physics_internal

struct PhysicsInternal {
  // World pose (no scale) of the collider's shape: its object's pose moved by the scaled offset.
  static btTransform ColliderPose(const ColliderBase& c) {
    const host::SceneObject& o = c.Object();
    const host::Vec3 s = o.LossyScale();
    const host::Quat q = o.Rotation().Normalized();
    const host::Vec3 off = c.shapeOffset_;
    const host::Vec3 p = o.Position() + q * host::Vec3(off.x * s.x, off.y * s.y, off.z * s.z);
    return btTransform(physics_internal::ToBt(q), physics_internal::ToBt(p));
  }
  // World pose of a collider as Bullet currently has it (after the last sync).
  static btTransform BuiltPose(const ColliderBase& c) {
    if (c.body_ && c.body_->body_) return c.body_->body_->getWorldTransform() * *c.localInBody_;
    return c.standalone_->getWorldTransform();
  }
  static const std::vector<ColliderBase*>& Colliders(const RigidBody& b) { return b.colliders_; }
  static const btCollisionShape* Shape(const ColliderBase& c) { return c.shape_.get(); }
  static RigidBody* BuiltBody(const ColliderBase& c) { return c.body_; }
  static btVector3 BoxHalf(const ColliderBase& c) { return physics_internal::ToBt(c.halfExtents_); }
  static const PhysicsWorld* WorldOf(const RigidBody& b) { return b.world_; }
  static const btRigidBody* BulletBody(const RigidBody& b) { return b.body_.get(); }
};

}  // namespace engine

#include "engine/physics/physics_world.h"

namespace engine {

// ---------------------------------------------------------------- Bullet plumbing

namespace physics_internal {

// Skips pairs that the solver must not see: trigger volumes (their overlaps are found by the
// zone tracking instead) and colliders that are switched off.
class Dispatcher : public btCollisionDispatcher {
 public:
  using btCollisionDispatcher::btCollisionDispatcher;
  bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
    if (!Solid(a) || !Solid(b)) return false;
    return btCollisionDispatcher::needsCollision(a, b);
  }

 private:
  static bool Solid(const btCollisionObject* o) {
    if (o->getUserIndex() == kOwnerCollider) {
      const auto* c = static_cast<const ColliderBase*>(o->getUserPointer());
      return !c->IsTrigger() && c->Enabled();
    }
    // A body whose colliders are all switched off touches nothing.
    const auto& colliders = PhysicsInternal::Colliders(*static_cast<const RigidBody*>(o->getUserPointer()));
    if (colliders.empty()) return true;
    for (const ColliderBase* c : colliders)
      if (c->Enabled()) return true;
    return false;
  }
};

// Bullet's own loops over every collision object each step would make the step cost grow
// with the number of static colliders. Static colliders never move under the simulation:
// their bounds are refreshed when the scene moves them, so only the non-static bodies need
// the per-step work.
class World : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

  void updateAabbs() override {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
      btRigidBody* b = m_nonStaticRigidBodies[i];
      if (b->isActive()) updateSingleAabb(b);
    }
  }

  void saveKinematicState(btScalar timeStep) override {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
      btRigidBody* b = m_nonStaticRigidBodies[i];
      if (b->getActivationState() != ISLAND_SLEEPING && b->isKinematicObject()) b->saveKinematicState(timeStep);
    }
  }

  const btAlignedObjectArray<btRigidBody*>& Bodies() const { return m_nonStaticRigidBodies; }

  // Bullet keeps the island manager in a protected member and deletes the one it made
  // itself: the caller puts that one back before the world goes.
  btSimulationIslandManager* IslandManagerInUse() { return m_islandManager; }
  void UseIslandManager(btSimulationIslandManager* m) { m_islandManager = m; }
};

// Island bookkeeping over the non-static bodies only; static objects keep the island tag -1
// they were built with, which is what Bullet's own pass would give them.
class IslandManager : public btSimulationIslandManager {
 public:
  World* world = nullptr;

  void updateActivationState(btCollisionWorld* colWorld, btDispatcher* dispatcher) override {
    const auto& bodies = world->Bodies();
    int index = 0;
    for (int i = 0; i < bodies.size(); ++i) {
      btRigidBody* b = bodies[i];
      if (!b->isStaticOrKinematicObject()) b->setIslandTag(index++);
      b->setCompanionId(-1);
      b->setHitFraction(btScalar(1.));
    }
    initUnionFind(index);
    findUnions(dispatcher, colWorld);
  }

  void storeIslandActivationState(btCollisionWorld* /*colWorld*/) override {
    const auto& bodies = world->Bodies();
    int index = 0;
    for (int i = 0; i < bodies.size(); ++i) {
      btRigidBody* b = bodies[i];
      if (!b->isStaticOrKinematicObject()) {
        b->setIslandTag(getUnionFind().find(index));
        getUnionFind().getElement(index).m_sz = b->getWorldArrayIndex();
        b->setCompanionId(-1);
        ++index;
      } else {
        b->setIslandTag(-1);
        b->setCompanionId(-2);
      }
    }
  }
};

}  // namespace physics_internal

struct PairTracker : btOverlappingPairCallback {
  PhysicsWorld* world = nullptr;
  btBroadphasePair* addOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b) override {
    world->PairAdded(a, b);
    return nullptr;
  }
  void* removeOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b, btDispatcher*) override {
    world->PairRemoved(a, b);
    return nullptr;
  }
  void removeOverlappingPairsContainingProxy(btBroadphaseProxy*, btDispatcher*) override {}
};

// Pools large enough for a thousand bodies in contact plus the zone tests, so steady frames
// take nothing from the heap.
inline btDefaultCollisionConstructionInfo PoolSizes() {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 8192;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 8192;
  return info;
}

struct PhysicsWorld::Bullet {
  btDefaultCollisionConfiguration config{PoolSizes()};
  physics_internal::Dispatcher dispatcher{&config};
  physics_internal::SparingBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  physics_internal::World world{&dispatcher, &broadphase, &solver, &config};
  physics_internal::IslandManager islands;
  PairTracker tracker;
  btSimulationIslandManager* originalIslands = nullptr;
  // Still trigger volumes out of reach of everything that moves: outside Bullet's world, so
  // no step or ray walks past them; only sphere queries look here.
  btDbvt outOfReach;

  Bullet() {
    // Bullet rebalances a share of the static tree every step; the world rebuilds that tree
    // whole after loading many static colliders instead (see PhysicsWorld::PhysicsStep).
    broadphase.m_fupdates = 0;
    islands.world = &world;
    originalIslands = world.IslandManagerInUse();
    world.UseIslandManager(&islands);
  }
  ~Bullet() { world.UseIslandManager(originalIslands); }
};

// Whether a sphere (world centre, radius) touches the collider's shape at the given pose.
bool SphereTouchesCollider(const ColliderBase& c, const btTransform& pose, const btVector3& center, btScalar radius);

// Reused buffers of the queries, so a query allocates nothing once warmed up.
struct PhysicsWorld::QueryState {
  btAlignedObjectArray<const btDbvtNode*> stack;
  QueryState() { stack.reserve(256); }
};
}  // namespace engine
