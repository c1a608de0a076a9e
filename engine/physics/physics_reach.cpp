// Trigger volumes out of reach: still zones that nothing moving can get to (a locked part of
// the world far from where the player is) are kept outside the Bullet world, in a tree of
// their own, so the step's broadphase and the ray casts do not grow with them. Sphere queries
// still find them; coming back in reach puts them into the Bullet world again.
#include <btBulletDynamicsCommon.h>

#include "engine/physics/physics_internal.h"
#include "engine/physics/physics_world.h"

namespace engine {

using namespace physics_internal;

// Shown or not: a trigger shown later takes its place by the mark it has then.
void PhysicsWorld::SetZonesOutOfReach(host::SceneObject& object, bool outOfReach) {
  if (!bt_ || object.IsTemplate()) return;
  for (host::Component* comp : object.Components()) {
    ColliderBase* c = AsCollider(comp);
    if (!c || c->world_ != this || !c->IsTrigger() || c->outOfReach_ == outOfReach) continue;
    c->outOfReach_ = outOfReach;
    if (keepZonesOutOfReach_) PlaceByReach(*c);
  }
}

// A placed volume moves between the Bullet world and the out-of-reach tree now, where it
// stands (a pending move is still worked off by the next sync).
void PhysicsWorld::PlaceByReach(ColliderBase& c) {
  if (!c.inWorld_ && !c.reachLeaf_) return;
  RemoveStandalone(c);
  AddStandalone(c);
}

void PhysicsWorld::KeepZonesOutOfReach(bool on) {
  if (keepZonesOutOfReach_ == on) return;
  keepZonesOutOfReach_ = on;
  if (!bt_) return;
  for (ColliderBase* c : colliders_)
    if (c->outOfReach_) PlaceByReach(*c);
}

int PhysicsWorld::ZonesOutOfReach() const {
  if (!bt_ || !bt_->outOfReach.m_root) return 0;
  return bt_->outOfReach.m_leaves;
}

}  // namespace engine

namespace host::physics {

void SetZonesOutOfReach(SceneObject& object, bool outOfReach) {
  if (engine::PhysicsWorld* w = engine::PhysicsWorld::Current()) w->SetZonesOutOfReach(object, outOfReach);
}

}  // namespace host::physics
