// Bullet objects of removed bodies and colliders kept for new ones. Each is built afresh in
// its old storage (a body, a sphere, a box) or fully written before use (a transform), so a
// new body or collider cannot be told from one built from nothing; Bullet's world sees the
// same additions and removals in the same order either way.
#include <btBulletDynamicsCommon.h>

#include <new>

#include "engine/physics/physics_world.h"

namespace engine {

namespace {
// Kept at most of each kind, in lists whose room is taken at the first: removing bodies
// never allocates once each kind has been removed, and beyond this they are freed as before.
constexpr size_t kLimit = 1024;

template <class T>
void KeepIn(std::vector<T>& spare, T& kept) {
  if (spare.capacity() == 0) spare.reserve(kLimit);
  if (spare.size() < kLimit) spare.push_back(std::move(kept));
}
}  // namespace

void PhysicsWorld::KeepBulletObjects(ColliderBase& c) {
  // Unregister has taken the shape out of every body and the world.
  if (c.shape_ && c.Kind() == ShapeKind::Sphere) KeepIn(spares_.spheres, c.shape_);
  else if (c.shape_ && c.Kind() == ShapeKind::Box) KeepIn(spares_.boxes, c.shape_);
  if (c.localInBody_) KeepIn(spares_.transforms, c.localInBody_);
}

void PhysicsWorld::KeepBulletObjects(RigidBody& b) {
  // Out of the world and holding no shape (Unregister).
  if (b.body_) KeepIn(spares_.bodies, b.body_);
  if (b.offset_) KeepIn(spares_.transforms, b.offset_);
  if (b.toObject_) KeepIn(spares_.transforms, b.toObject_);
  if (b.colliders_.capacity() > 0) {
    b.colliders_.clear();
    KeepIn(spares_.colliderLists, b.colliders_);
    b.colliders_.clear();
  }
}

std::unique_ptr<btTransform> PhysicsWorld::NewTransform() {
  if (spares_.transforms.empty()) return std::make_unique<btTransform>();
  std::unique_ptr<btTransform> t = std::move(spares_.transforms.back());
  spares_.transforms.pop_back();
  return t;
}

namespace {
// Storage of a kept object of exactly type T, its old object ended.
template <class T, class Base>
void* Reclaim(std::vector<std::unique_ptr<Base>>& spare) {
  T* old = static_cast<T*>(spare.back().release());
  spare.pop_back();
  void* storage = old;
  old->~T();
  return storage;
}
}  // namespace

void PhysicsWorld::NewSphere(ColliderBase& c, float radius) {
  if (spares_.spheres.empty()) c.shape_ = std::make_unique<btSphereShape>(radius);
  else c.shape_.reset(new (Reclaim<btSphereShape>(spares_.spheres)) btSphereShape(radius));
}

void PhysicsWorld::NewBox(ColliderBase& c, const btVector3& half) {
  if (spares_.boxes.empty()) c.shape_ = std::make_unique<btBoxShape>(half);
  else c.shape_.reset(new (Reclaim<btBoxShape>(spares_.boxes)) btBoxShape(half));
}

void PhysicsWorld::NewBody(RigidBody& b, float mass, btCollisionShape* shape, const btVector3& inertia) {
  btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
  if (spares_.bodies.empty()) b.body_ = std::make_unique<btRigidBody>(info);
  else b.body_.reset(new (Reclaim<btRigidBody>(spares_.bodies)) btRigidBody(info));
}

void PhysicsWorld::AddToBody(RigidBody& body, ColliderBase& c) {
  if (body.colliders_.capacity() == 0 && !spares_.colliderLists.empty()) {
    body.colliders_ = std::move(spares_.colliderLists.back());
    spares_.colliderLists.pop_back();
    body.colliders_.clear();
  }
  body.colliders_.push_back(&c);
}

}  // namespace engine
