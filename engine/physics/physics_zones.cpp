// Zone events: the pairs the broadphase reports and the overlap tests of trigger volumes.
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
  // Only pairs with a trigger volume were kept (a proxy keeps the group it was added with).
  if (!((pa->m_collisionFilterGroup | pb->m_collisionFilterGroup) & (kGroupStaticTrigger | kGroupBodyTrigger))) return;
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
