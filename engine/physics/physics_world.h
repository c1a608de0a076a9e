#pragma once
// The physics subsystem: one Bullet world per scene, kept in step with the scene's
// colliders and rigid bodies, stepped at the fixed step, and answering the host's sphere
// and ray queries.
//
// Keeping in step is lazy: adding components, moving objects and switching them on or off
// only queues the affected colliders and bodies; the queue is worked off before the next
// query or step, so a collider moved this frame is found at its new place and a frame costs
// what moved, not what exists.
//
// Zone events (OnZoneEnter / OnZoneExit) follow these rules:
//  - a pair reports only when one of the two is a trigger volume and at least one of the two
//    belongs to a rigid body (dynamic or kinematic); two static colliders never report, so a
//    static trigger among static ground pieces costs nothing;
//  - both colliders' objects get the event, each passing the other collider;
//  - a collider that is switched off, or whose object leaves the scene (inactive), stops
//    overlapping: the pair gets OnZoneExit at the next step (the switched-off side's own
//    components are not live and so receive nothing); switching it back on while still
//    overlapping gives a new OnZoneEnter;
//  - a collider that is destroyed while overlapping ends its pairs without any event, since
//    there is no collider left to pass.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/pair_index.h"
#include "engine/physics/physics_components.h"

class btBroadphaseProxy;
class btCollisionShape;
class btRigidBody;
class btCollisionObject;
class btTransform;
class btVector3;

namespace engine {

struct ColliderPair {
  ColliderBase* a;
  ColliderBase* b;
};

class PhysicsWorld : public Subsystem {
 public:
  PhysicsWorld();
  ~PhysicsWorld() override;

  // The physics world of the current engine, or nullptr.
  static PhysicsWorld* Current();

  void Attach(Scene& scene) override;
  void Detach(Scene& scene) override;
  void PhysicsStep(Scene& scene, float step) override;
  void ZonesWithoutStep(Scene& scene) override;

  void OnComponentAdded(host::Component& c) override;
  void OnComponentRemoved(host::Component& c) override;
  void OnActiveInSceneChanged(host::SceneObject& o) override;
  void OnTransformChanged(host::SceneObject& o) override;

  int OverlapSphere(host::Vec3 center, float radius, host::Collider** results, int capacity, int32_t layerMask);
  void OverlapSphereAll(host::Vec3 center, float radius, std::vector<host::Collider*>& out, int32_t layerMask);
  bool Raycast(host::Vec3 origin, host::Vec3 direction, float maxDistance, int32_t layerMask, host::RaycastHit& hit);

  // Works off everything queued since the last sync (done before every query and step).
  void Sync();
  host::Vec3 Gravity() const { return gravity_; }
  // Number of colliders and bodies currently in the Bullet world (diagnostics).
  int ObjectsInWorld() const;
  // See host::physics::SetZonesOutOfReach. The marks are kept always, and acted on while
  // KeepZonesOutOfReach is on (the default). Turning it off puts the volumes back into Bullet's
  // broadphase; that changes the shape of its trees, and with it the order in which Bullet
  // pairs and solves contacts and a sphere query lists what it finds (stones land a frame
  // apart, pieces of one stroke are struck in another order), never what the game does.
  void SetZonesOutOfReach(host::SceneObject& object, bool outOfReach);
  void KeepZonesOutOfReach(bool on);
  // Number of trigger volumes kept out of the Bullet world as out of reach, and whether one
  // collider is (diagnostics).
  int ZonesOutOfReach() const;
  bool KeptOutOfReach(const ColliderBase& c) const { return c.reachLeaf_ != nullptr; }

  // Called by the components when their settings change.
  void QueueCollider(ColliderBase& c);
  void QueueBody(RigidBody& b);
  void QueueForce(RigidBody& b);

  struct Bullet;  // the Bullet objects, in the .cpp

 private:
  friend struct PairTracker;
  // `attaching`: the world is being filled from a built scene. Clear() has just forgotten
  // every body's kept MovesAlone answer and none is worked out before a frame, so there is
  // nothing to forget (and no need to look at every collider's object again).
  void Register(host::Component& c, bool attaching = false);
  void Unregister(host::Component& c);
  void Clear();
  void MarkMoved(host::SceneObject& o, RigidBody* bodyWithin);
  bool MovesAlone(const host::SceneObject& o, RigidBody& b) const;
  bool CollidersAllIn(const host::SceneObject& o, const RigidBody& b) const;
  void ForgetAlone(host::SceneObject& o);
  void SyncCollider(ColliderBase& c);
  void SyncBody(RigidBody& b);
  void BuildShape(ColliderBase& c);
  bool UpdateShapeScale(ColliderBase& c);
  void AddStandalone(ColliderBase& c);
  void RemoveStandalone(ColliderBase& c);
  void DetachFromBody(ColliderBase& c);
  void RebuildBody(RigidBody& b);
  void RemoveBodyFromWorld(RigidBody& b);
  void PlaceStandalone(ColliderBase& c);
  void PlaceByReach(ColliderBase& c);
  void PlaceBody(RigidBody& b);
  void WriteBack();
  // currentBounds: test the candidate pairs at the objects' present bounds, not the
  // broadphase's (which a step refreshes).
  void UpdateZones(Scene& scene, bool currentBounds = false);
  void DropPairsOf(ColliderBase& c);
  void PairAdded(btBroadphaseProxy* a, btBroadphaseProxy* b);
  void PairRemoved(btBroadphaseProxy* a, btBroadphaseProxy* b);
  void WriteLog(const std::string& line);
  void VisitSphere(host::Vec3 center, float radius, void (*fn)(void*, const btCollisionObject*), void* ctx);

  std::unique_ptr<Bullet> bt_;
  Scene* scene_ = nullptr;
  host::Vec3 gravity_{0, -9.81f, 0};

  std::vector<ColliderBase*> colliders_;  // every registered collider
  std::vector<RigidBody*> bodies_;        // every registered body
  std::vector<ColliderBase*> dirtyColliders_;
  std::vector<RigidBody*> dirtyBodies_;
  std::vector<RigidBody*> forcedBodies_;
  bool syncing_ = false;
  RigidBody* writingBack_ = nullptr;  // the body whose simulated pose is being written back
  static constexpr int kRebalanceAfter = 1000;
  int staticsAdded_ = 0;
  int rebalanceIn_ = 0;  // steps until the static tree is rebuilt, 0 for none
  bool keepZonesOutOfReach_ = true;

  // Trigger candidates: Bullet object pairs whose bounds overlap and that may report.
  struct Candidate {
    const btCollisionObject* a;
    const btCollisionObject* b;
  };
  std::vector<Candidate> candidates_;
  // Collider pairs overlapping after the last step, in the order they started.
  struct Overlap {
    ColliderBase* a;
    ColliderBase* b;
    bool seen;
  };
  std::vector<Overlap> overlaps_;
  PairIndex overlapIndex_;  // overlaps_ by collider pair, rebuilt at each step
  std::vector<ColliderPair> found_;
  std::vector<ColliderPair> fresh_;
  struct ZoneEvent {
    ColliderBase* a;
    ColliderBase* b;
    bool enter;
  };
  std::vector<ZoneEvent> events_;
  size_t eventCursor_ = 0;
  bool dispatching_ = false;

  // Reused query state, so queries allocate nothing.
  struct QueryState;
  std::unique_ptr<QueryState> query_;

  // Bullet objects of removed bodies and colliders, built afresh in place for new ones, so
  // copies made during play take nothing from the heap once warm (physics_spares.cpp).
  struct Spares {
    std::vector<KeptPtr<btCollisionShape>> spheres, boxes;
    std::vector<std::unique_ptr<btTransform>> transforms;
    std::vector<KeptPtr<btRigidBody>> bodies;
    std::vector<std::vector<ColliderBase*>> colliderLists;
  };
  Spares spares_;
  std::vector<ColliderBase*> below_;  // Register's list of the colliders below a body
  void KeepBulletObjects(ColliderBase& c);
  void KeepBulletObjects(RigidBody& b);
  std::unique_ptr<btTransform> NewTransform();
  void NewSphere(ColliderBase& c, float radius);
  void NewBox(ColliderBase& c, const btVector3& half);
  void NewBody(RigidBody& b, float mass, btCollisionShape* shape, const btVector3& inertia);
  void AddToBody(RigidBody& body, ColliderBase& c);
};

}  // namespace engine
