#pragma once
// Colliders and rigid bodies as scene components. They hold their scene fields and the
// Bullet objects the physics world builds for them; the world (physics_world.h) keeps
// them in step with the scene.
//
// Shape fields (center, size, radius, height, direction, the height grid, isTrigger) are
// read when the world first builds the collider, at the next query or step after it was
// added. Later changes go through the Set* operations, which rebuild the shape.
#include <memory>
#include <vector>

#include "host/physics.h"
#include "host/reflect.h"
#include "host/scene_object.h"

class btCollisionShape;
class btCollisionObject;
class btCompoundShape;
class btRigidBody;
class btTransform;
struct btDbvtNode;

namespace engine {

class PhysicsWorld;
class RigidBody;

// Ends a Bullet object and frees it where it came from: the engine's object storage
// (engine/core/object_storage.h) when `size` is set, so the bodies and shapes of copies made
// in play lie together as their components do, or Bullet's own allocator.
template <class T>
struct KeptDelete {
  size_t size = 0;
  void operator()(T* p) const noexcept;
};
template <class T>
using KeptPtr = std::unique_ptr<T, KeptDelete<T>>;

enum class ShapeKind { Box, Sphere, Capsule, HeightField };

// Common part of every collider: the trigger flag, the offset of the shape in the object's
// local space, and the engine's bookkeeping.
class ColliderBase : public host::Collider {
 public:
  ~ColliderBase() override;

  bool IsTrigger() const override { return isTrigger; }
  // The rigid body on the collider's object or its nearest ancestor, or nullptr (static).
  host::RigidBody* AttachedBody() const override;
  ShapeKind Kind() const { return kind_; }

  void SetIsTrigger(bool trigger);
  void SetCenter(host::Vec3 c);

  host::Vec3 center;
  bool isTrigger = false;

 protected:
  explicit ColliderBase(ShapeKind kind);
  void ShapeChanged();

 private:
  friend class PhysicsWorld;
  friend struct PhysicsInternal;
  ShapeKind kind_;

  // --- engine bookkeeping, owned by the physics world ---
  PhysicsWorld* world_ = nullptr;
  KeptPtr<btCollisionShape> shape_;
  // Static colliders and trigger volumes are objects of their own in the Bullet world;
  // solid colliders of a rigid body are part of that body's shape instead.
  std::unique_ptr<btCollisionObject> standalone_;
  RigidBody* body_ = nullptr;  // the body this collider is built into
  int childIndex_ = -1;        // its index in the body's compound shape, -1 when alone
  // Pose of the shape relative to the Bullet body's frame (body colliders only).
  std::unique_ptr<btTransform> localInBody_;
  host::Vec3 builtScale_;      // lossy scale the shape was built for
  host::Vec3 shapeOffset_;     // the shape's origin in the object's unscaled local space
  host::Vec3 halfExtents_;     // boxes: exact scaled half extents
  bool inWorld_ = false;       // standalone object is in the Bullet world
  bool queued_ = false;        // in the world's list of colliders to sync
  bool needsRebuild_ = true;   // shape or attachment must be built again
  bool poseDirty_ = false;     // its object moved since the last sync
  bool activeChanged_ = false; // its object's active state may have changed
  int group_ = 0;              // collision filter group it was added with
  size_t index_ = 0;           // place in the world's collider list
  bool outOfReach_ = false;    // a trigger volume that nothing moving can reach
  btDbvtNode* reachLeaf_ = nullptr;  // its place among the out-of-reach volumes, when kept there
};

class BoxCollider : public ColliderBase {
 public:
  BoxCollider() : ColliderBase(ShapeKind::Box) {}
  void SetSize(host::Vec3 s);
  static void Reflect(host::TypeBuilder<BoxCollider>& t);

  host::Vec3 size = host::Vec3::One();
};

class SphereCollider : public ColliderBase {
 public:
  SphereCollider() : ColliderBase(ShapeKind::Sphere) {}
  void SetRadius(float r);
  static void Reflect(host::TypeBuilder<SphereCollider>& t);

  float radius = 0.5f;
};

// A capsule along one local axis (direction 0 = x, 1 = y, 2 = z); height is the whole
// length, end caps included.
class CapsuleCollider : public ColliderBase {
 public:
  CapsuleCollider() : ColliderBase(ShapeKind::Capsule) {}
  void SetRadius(float r);
  void SetHeight(float h);
  static void Reflect(host::TypeBuilder<CapsuleCollider>& t);

  float radius = 0.5f;
  float height = 2.0f;
  int direction = 1;
};

// Ground as a grid of heights. The grid starts at the object's origin and spans `width`
// along local +x and `depth` along local +z; `heights` holds samplesX x samplesZ local
// heights, x varying fastest (row z = 0 first). Missing samples count as height 0. Always
// static: a height field never moves with a rigid body's simulation.
class HeightFieldCollider : public ColliderBase {
 public:
  HeightFieldCollider() : ColliderBase(ShapeKind::HeightField) {}
  void SetHeights(const std::vector<float>& h);
  static void Reflect(host::TypeBuilder<HeightFieldCollider>& t);

  int samplesX = 2;
  int samplesZ = 2;
  float width = 10.0f;
  float depth = 10.0f;
  std::vector<float> heights;

 private:
  friend class PhysicsWorld;
  std::vector<float> built_;  // the samples Bullet reads, sized samplesX x samplesZ
};

// A simulated body. Dynamic bodies move under gravity, forces and contacts, and the world
// writes their pose back to the object after every step; kinematic bodies follow their
// object's transform and push dynamic bodies out of the way.
class RigidBody : public host::RigidBody {
 public:
  RigidBody();
  ~RigidBody() override;

  // The mass, at least 1e-7: a mass of zero or less would divide by zero in every force.
  float Mass() const override;
  bool IsKinematic() const override { return isKinematic; }
  void AddForce(host::Vec3 force) override;
  void AddTorque(host::Vec3 torque) override;
  host::Vec3 Velocity() const override;
  void SetVelocity(host::Vec3 v) override;
  host::Vec3 AngularVelocity() const override;
  void SetAngularVelocity(host::Vec3 v) override;

  void SetMass(float m);
  void SetKinematic(bool kinematic) override;
  void SetUseGravity(bool use);
  void SetDrag(float d);
  void SetAngularDrag(float d);
  void SetFreezeRotation(bool freeze);
  void SetSolid(bool solid) override;
  // True while the body is simulated (its object is active in the scene).
  bool InSimulation() const { return inWorld_; }
  // False once the body has come to rest and is no longer simulated until disturbed.
  bool IsAwake() const;

  static void Reflect(host::TypeBuilder<RigidBody>& t);

  float mass = 1.0f;
  bool useGravity = true;
  bool isKinematic = false;
  float drag = 0.0f;
  float angularDrag = 0.05f;
  bool freezeRotation = false;
  bool solid = true;
  // Forces and torques queued for the next physics step.
  host::Vec3 pendingForce;
  host::Vec3 pendingTorque;

 private:
  friend class PhysicsWorld;
  friend struct PhysicsInternal;
  void SettingsChanged();

  PhysicsWorld* world_ = nullptr;
  KeptPtr<btRigidBody> body_;
  std::unique_ptr<btCompoundShape> compound_;
  std::unique_ptr<btCollisionShape> empty_;
  std::vector<ColliderBase*> colliders_;  // solid colliders built into this body
  std::unique_ptr<btTransform> offset_;   // Bullet body frame relative to the object's frame
  std::unique_ptr<btTransform> toObject_; // its inverse, for writing poses back
  host::Vec3 velocity_;                   // kept while the body is not simulated
  host::Vec3 angularVelocity_;
  host::Vec3 lastPosition_;               // object pose the body last had
  host::Quat lastRotation_;
  size_t index_ = 0;                      // place in the world's body list
  bool inWorld_ = false;
  bool queued_ = false;
  bool needsRebuild_ = true;
  bool poseDirty_ = false;
  bool forceQueued_ = false;
  int8_t alone_ = -1;  // kept answer of PhysicsWorld::MovesAlone about its object's colliders; -1: not known
};

}  // namespace engine
