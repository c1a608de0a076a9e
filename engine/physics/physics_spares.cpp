// Bullet objects of removed bodies and colliders kept for new ones. Each is built afresh in
// its old storage (a body, a sphere, a box) or fully written before use (a transform), so a
// new body or collider cannot be told from one built from nothing; Bullet's world sees the
// same additions and removals in the same order either way.
#include <btBulletDynamicsCommon.h>

#include <new>

#include "engine/core/object_storage.h"
#include "engine/physics/physics_world.h"

namespace engine {

template <class T>
void KeptDelete<T>::operator()(T* p) const noexcept {
  if (!size) {
    delete p;
    return;
  }
  p->~T();
  object_storage::Give(p, size);
}
template struct KeptDelete<btCollisionShape>;
template struct KeptDelete<btRigidBody>;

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
// A T built in storage kept from a removed one (its old object ended) or, with none kept,
// in fresh object storage; freed as its storage says.
template <class T, class Base, class... Args>
KeptPtr<Base> Build(std::vector<KeptPtr<Base>>& spare, Args&&... args) {
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  if (spare.empty()) {
    void* storage = object_storage::Take(sizeof(T));
    return KeptPtr<Base>(new (storage) T(std::forward<Args>(args)...), KeptDelete<Base>{sizeof(T)});
  }
  const KeptDelete<Base> from = spare.back().get_deleter();
  T* old = static_cast<T*>(spare.back().release());
  spare.pop_back();
  void* storage = old;
  old->~T();
  return KeptPtr<Base>(new (storage) T(std::forward<Args>(args)...), from);
}
}  // namespace

void PhysicsWorld::NewSphere(ColliderBase& c, float radius) { c.shape_ = Build<btSphereShape>(spares_.spheres, radius); }

void PhysicsWorld::NewBox(ColliderBase& c, const btVector3& half) { c.shape_ = Build<btBoxShape>(spares_.boxes, half); }

void PhysicsWorld::NewBody(RigidBody& b, float mass, btCollisionShape* shape, const btVector3& inertia) {
  btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
  b.body_ = Build<btRigidBody>(spares_.bodies, info);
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
