// Sphere-overlap and ray queries. Candidates come from Bullet's broadphase trees; each
// candidate collider is then tested exactly against its own shape (sphere, box, capsule, or
// the triangles of a height field), so a query reports only colliders that really touch.
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <limits>

#include "engine/physics/physics_internal.h"
#include "engine/physics/physics_world.h"

namespace engine {

using namespace physics_internal;

namespace {

// Unlimited rays are cast this far.
constexpr float kUnlimitedRay = 1e6f;

// The layer must be 0 to 31, or the shift below would be undefined. The mask is shifted as
// unsigned so a negative one brings in no sign bits: mask 8 accepts layer 3 (8 >> 3 = 1), and mask
// -1 accepts all 32 layers.
bool OnLayers(const ColliderBase& c, int32_t mask) {
  const int layer = c.Object().Layer();
  if (layer < 0 || layer > 31) return false;
  return ((static_cast<uint32_t>(mask) >> layer) & 1u) != 0;
}

bool Finite(host::Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Sorts p into the region of a corner, an edge or the face by dot products with the two edges from
// a, and returns the nearest point there. For a = (0,0,0), b = (1,0,0), c = (0,0,1) and p =
// (0.25,2,0.25), va, vb and vc are 0.5, 0.25 and 0.25, so the last line gives (0.25,0,0.25).
btVector3 ClosestOnTriangle(const btVector3& p, const btVector3& a, const btVector3& b, const btVector3& c) {
  const btVector3 ab = b - a, ac = c - a, ap = p - a;
  const btScalar d1 = ab.dot(ap), d2 = ac.dot(ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const btVector3 bp = p - b;
  const btScalar d3 = ab.dot(bp), d4 = ac.dot(bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const btScalar vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  const btVector3 cp = p - c;
  const btScalar d5 = ab.dot(cp), d6 = ac.dot(cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const btScalar vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  const btScalar va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const btScalar denom = 1 / (va + vb + vc);
  return a + ab * (vb * denom) + ac * (vc * denom);
}

// Fed by processAllTriangles, whose walk cannot be ended from here, so after the first touch the
// remaining triangles return at once. The centre must be in the shape's local frame, as the
// triangles are.
struct TriangleSphere : btTriangleCallback {
  btVector3 center;
  btScalar radius2 = 0;
  bool hit = false;
  void processTriangle(btVector3* tri, int, int) override {
    if (hit) return;
    if ((ClosestOnTriangle(center, tri[0], tri[1], tri[2]) - center).length2() <= radius2) hit = true;
  }
};

}  // namespace

// Whether a sphere (world centre, radius) touches the collider's shape at the given pose.
bool SphereTouchesCollider(const ColliderBase& c, const btTransform& pose, const btVector3& center, btScalar r) {
  // The test runs in the shape's own frame. BuildShape has already baked the scale into the shape,
  // so the pose is rotation and translation and distances carry over unchanged.
  const btVector3 p = pose.invXform(center);
  const btCollisionShape* shape = PhysicsInternal::Shape(c);
  switch (c.Kind()) {
    case ShapeKind::Box: {
      const btVector3 h = PhysicsInternal::BoxHalf(c);
      // The box point nearest to p. A centre inside clamps to itself, so its distance is 0 and
      // even a zero radius touches. With h = (1,1,1), p = (3,0,0) and r = 2, q is (1,0,0) and 4 <=
      // 4 counts as a touch.
      const btVector3 q(btClamped(p.x(), -h.x(), h.x()), btClamped(p.y(), -h.y(), h.y()), btClamped(p.z(), -h.z(), h.z()));
      return (p - q).length2() <= r * r;
    }
    case ShapeKind::Sphere: {
      const btScalar rr = r + static_cast<const btSphereShape*>(shape)->getRadius();
      return p.length2() <= rr * rr;
    }
    case ShapeKind::Capsule: {
      const auto* cap = static_cast<const btCapsuleShape*>(shape);
      const int axis = cap->getUpAxis();
      btVector3 q(0, 0, 0);
      q[axis] = btClamped(p[axis], -cap->getHalfHeight(), cap->getHalfHeight());
      const btScalar rr = r + cap->getRadius();
      return (p - q).length2() <= rr * rr;
    }
    case ShapeKind::HeightField: {
      TriangleSphere cb;
      cb.center = p;
      cb.radius2 = r * r;
      const btVector3 ext(r, r, r);
      // The box around the sphere limits the walk to nearby grid cells. The field is a surface
      // with no inside: a sphere wholly below it touches nothing.
      static_cast<const btHeightfieldTerrainShape*>(shape)->processAllTriangles(&cb, p - ext, p + ext);
      return cb.hit;
    }
  }
  return false;
}

namespace {

// --- rays, in the shape's local frame with a unit direction; false when the ray starts
// inside the shape or on its surface (such a shape is not hit, as a ray from inside a wall
// does not see it; the digger's ground probe starts on top of its own collider).

bool RaySphere(const btVector3& o, const btVector3& d, btScalar radius, btScalar& t, btVector3& n) {
  // With a unit d the hit solves t*t + 2*b*t + c = 0. From o = (-5,0,0) along +x at radius 1, b =
  // -5, c = 24, disc = 1, and the near root is 5 - 1 = 4 with normal (-1,0,0).
  const btScalar b = o.dot(d);
  const btScalar c = o.length2() - radius * radius;
  if (c <= 0) return false;
  const btScalar disc = b * b - c;
  if (disc < 0) return false;
  const btScalar hitT = -b - std::sqrt(disc);
  if (hitT < 0) return false;
  t = hitT;
  n = (o + d * hitT) / radius;
  return true;
}

// Cuts the ray against the three pairs of faces: the latest entry is the hit if it comes before
// the earliest exit. From (-3,0,0) along +x with h = (1,2,2), x gives entry 2 and exit 4, so t = 2
// and n = (-1,0,0).
bool RayBox(const btVector3& o, const btVector3& d, const btVector3& h, btScalar& t, btVector3& n) {
  if (std::fabs(o.x()) <= h.x() && std::fabs(o.y()) <= h.y() && std::fabs(o.z()) <= h.z()) return false;
  btScalar tmin = 0, tmax = std::numeric_limits<btScalar>::max();
  int axis = -1;
  btScalar sign = 0;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(d[i]) < btScalar(1e-12)) {
      if (o[i] < -h[i] || o[i] > h[i]) return false;
      continue;
    }
    const btScalar inv = 1 / d[i];
    btScalar t1 = (-h[i] - o[i]) * inv, t2 = (h[i] - o[i]) * inv;
    if (t1 > t2) std::swap(t1, t2);
    // An entry at exactly 0 still sets the axis, and when a ray meets an edge the later axis gives
    // the normal. As tmin starts at 0, a box behind the start fails below through its negative
    // exit.
    if (t1 >= tmin) {
      tmin = t1;
      axis = i;
      sign = d[i] > 0 ? -1 : 1;
    }
    tmax = std::min(tmax, t2);
    if (tmin > tmax) return false;
  }
  if (axis < 0) return false;
  t = tmin;
  n = btVector3(0, 0, 0);
  n[axis] = sign;
  return true;
}

bool RayCapsule(const btVector3& o, const btVector3& d, int axis, btScalar hh, btScalar radius, btScalar& t,
                btVector3& n) {
  // Measures the start from the nearest point of the inner segment. Past this test it is outside
  // both end spheres too, which RaySphere needs in order to report a hit.
  btVector3 onAxis(0, 0, 0);
  onAxis[axis] = btClamped(o[axis], -hh, hh);
  if ((o - onAxis).length2() <= radius * radius) return false;
  bool found = false;
  btScalar best = std::numeric_limits<btScalar>::max();
  btVector3 op = o, dp = d;
  op[axis] = 0;
  dp[axis] = 0;
  // Dropping the axis component leaves a circle problem. dp is no longer a unit vector, so a stays
  // in the formula: a ray at 45 degrees to the axis has a = 0.5. Near 0 the ray runs along the
  // axis and can meet just the round ends.
  const btScalar a = dp.length2();
  if (a > btScalar(1e-12)) {
    const btScalar b = op.dot(dp);
    const btScalar c = op.length2() - radius * radius;
    const btScalar disc = b * b - a * c;
    if (disc >= 0) {
      const btScalar hitT = (-b - std::sqrt(disc)) / a;
      const btScalar y = o[axis] + d[axis] * hitT;
      if (hitT >= 0 && y >= -hh && y <= hh) {
        best = hitT;
        n = (op + dp * hitT) / radius;
        found = true;
      }
    }
  }
  // Whole spheres serve as the round ends: their inner halves lie within the capsule, so a ray
  // from outside meets the real surface first.
  for (int s = -1; s <= 1; s += 2) {
    btVector3 cap(0, 0, 0);
    cap[axis] = hh * static_cast<btScalar>(s);
    btScalar capT;
    btVector3 capN;
    if (RaySphere(o - cap, d, radius, capT, capN) && capT < best) {
      best = capT;
      n = capN;
      found = true;
    }
  }
  if (found) t = best;
  return found;
}

// The segment [t0, t1] of the ray inside an axis-aligned box, if any.
bool ClipToAabb(const btVector3& o, const btVector3& d, const btVector3& lo, const btVector3& hi, btScalar& t0,
                btScalar& t1) {
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(d[i]) < btScalar(1e-12)) {
      if (o[i] < lo[i] || o[i] > hi[i]) return false;
      continue;
    }
    btScalar a = (lo[i] - o[i]) / d[i], b = (hi[i] - o[i]) / d[i];
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    if (t0 > t1) return false;
  }
  return true;
}

// Nearest hit of the ray on the collider within maxT: distance and world normal.
bool RayHits(const ColliderBase& c, const btTransform& pose, const btCollisionObject* obj, const btVector3& origin,
             const btVector3& dir, btScalar maxT, btScalar& t, btVector3& normal) {
  const btCollisionShape* shape = PhysicsInternal::Shape(c);
  if (c.Kind() == ShapeKind::HeightField) {
    // The ray is cut to the stretch within the collider's broadphase bounds, so Bullet gets a
    // short segment to test against the grid.
    btScalar t0 = 0, t1 = maxT;
    const btBroadphaseProxy* proxy = obj->getBroadphaseHandle();
    if (!proxy || !ClipToAabb(origin, dir, proxy->m_aabbMin, proxy->m_aabbMax, t0, t1)) return false;
    // A little beyond the bounds at both ends, so a hit right on them is not lost.
    t0 = std::max(btScalar(0), t0 - btScalar(1e-3));
    t1 = std::min(maxT, t1 + btScalar(1e-3));
    const btVector3 from = origin + dir * t0, to = origin + dir * t1;
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from), btTransform(btQuaternion::getIdentity(), to),
                                    const_cast<btCollisionObject*>(obj), shape, pose, cb);
    if (!cb.hasHit()) return false;
    // The fraction counts along the cut segment: t0 = 10, t1 = 30 and a fraction of 0.25 give a
    // distance of 15 from the origin.
    t = t0 + cb.m_closestHitFraction * (t1 - t0);
    normal = cb.m_hitNormalWorld.safeNormalize();
    return t <= maxT;
  }
  const btVector3 o = pose.invXform(origin);
  // The basis is a pure rotation, so its transpose is its inverse, d stays a unit vector and the
  // local t is also the world distance.
  const btVector3 d = pose.getBasis().transpose() * dir;
  btVector3 n;
  bool hit = false;
  switch (c.Kind()) {
    case ShapeKind::Box:
      hit = RayBox(o, d, PhysicsInternal::BoxHalf(c), t, n);
      break;
    case ShapeKind::Sphere:
      hit = RaySphere(o, d, static_cast<const btSphereShape*>(shape)->getRadius(), t, n);
      break;
    case ShapeKind::Capsule: {
      const auto* cap = static_cast<const btCapsuleShape*>(shape);
      hit = RayCapsule(o, d, cap->getUpAxis(), cap->getHalfHeight(), cap->getRadius(), t, n);
      break;
    }
    case ShapeKind::HeightField:
      break;
  }
  if (!hit || t > maxT) return false;
  normal = pose.getBasis() * n;
  return true;
}

struct LeafVisitor : btDbvt::ICollide {
  void (*fn)(void*, const btCollisionObject*) = nullptr;
  void* ctx = nullptr;
  bool proxies = true;  // Bullet's trees hold proxies, the tree of volumes out of reach the objects
  void Process(const btDbvtNode* leaf) override {
    fn(ctx, proxies ? static_cast<const btCollisionObject*>(static_cast<btBroadphaseProxy*>(leaf->data)->m_clientObject)
                    : static_cast<const btCollisionObject*>(leaf->data));
  }
};

// Writes into the caller's array up to capacity, or into the vector when all is set; count belongs
// to the array alone. Trigger volumes are reported too, unlike in RayQuery.
struct SphereQuery {
  btVector3 center;
  btScalar radius;
  int32_t mask;
  host::Collider** results = nullptr;
  int capacity = 0;
  int count = 0;
  std::vector<host::Collider*>* all = nullptr;

  void Consider(ColliderBase& c, const btTransform& pose) {
    if (!c.IsLive() || !OnLayers(c, mask)) return;
    if (!SphereTouchesCollider(c, pose, center, radius)) return;
    if (all) {
      all->push_back(&c);
    } else if (count < capacity) {
      results[count++] = &c;
    }
  }

  static void Visit(void* self, const btCollisionObject* obj) {
    auto& q = *static_cast<SphereQuery*>(self);
    if (!q.all && q.count >= q.capacity) return;
    if (obj->getUserIndex() == kOwnerCollider) {
      auto* c = static_cast<ColliderBase*>(obj->getUserPointer());
      q.Consider(*c, obj->getWorldTransform());
    } else {
      auto* b = static_cast<RigidBody*>(obj->getUserPointer());
      for (ColliderBase* c : PhysicsInternal::Colliders(*b)) q.Consider(*c, PhysicsInternal::BuiltPose(*c));
    }
  }
};

// Keeps the nearest hit while Bullet hands over candidates. Bullet reads the inherited inverse
// direction, signs and length during the walk, so Raycast must fill them before rayTest.
struct RayQuery : btBroadphaseRayCallback {
  btVector3 origin, dir;
  btScalar maxT = 0;
  int32_t mask = 0;
  bool found = false;
  btScalar bestT = 0;
  btVector3 bestNormal;
  ColliderBase* best = nullptr;

  void Consider(ColliderBase& c, const btTransform& pose, const btCollisionObject* obj) {
    if (c.IsTrigger() || !c.IsLive() || !OnLayers(c, mask)) return;
    // Each nearer hit shortens the range for the colliders after it. RayHits accepts a distance
    // equal to the limit, so the check below drops ties and the first collider found is kept.
    const btScalar limit = found ? bestT : maxT;
    btScalar t;
    btVector3 n;
    if (!RayHits(c, pose, obj, origin, dir, limit, t, n)) return;
    if (found && t >= bestT) return;
    found = true;
    bestT = t;
    bestNormal = n;
    best = &c;
  }

  bool process(const btBroadphaseProxy* proxy) override {
    auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (obj->getUserIndex() == kOwnerCollider) {
      auto* c = static_cast<ColliderBase*>(obj->getUserPointer());
      Consider(*c, obj->getWorldTransform(), obj);
    } else {
      auto* b = static_cast<RigidBody*>(obj->getUserPointer());
      for (ColliderBase* c : PhysicsInternal::Colliders(*b)) Consider(*c, PhysicsInternal::BuiltPose(*c), obj);
    }
    return true;
  }
};

}  // namespace

// Calls fn for objects whose stored bounds overlap the cube around the sphere; the exact test is
// left to fn. The walk keeps its pending nodes in query_->stack, so fn must not start another
// sphere query.
void PhysicsWorld::VisitSphere(host::Vec3 center, float radius, void (*fn)(void*, const btCollisionObject*), void* ctx) {
  const btVector3 c = ToBt(center);
  const btVector3 ext(radius, radius, radius);
  const btDbvtVolume volume = btDbvtVolume::FromMM(c - ext, c + ext);
  LeafVisitor visitor;
  visitor.fn = fn;
  visitor.ctx = ctx;
  for (btDbvt& tree : bt_->broadphase.m_sets) tree.collideTVNoStackAlloc(tree.m_root, volume, query_->stack, visitor);
  visitor.proxies = false;
  // These leaves come last, so a small result array may be full before them.
  bt_->outOfReach.collideTVNoStackAlloc(bt_->outOfReach.m_root, volume, query_->stack, visitor);
}

int PhysicsWorld::OverlapSphere(host::Vec3 center, float radius, host::Collider** results, int capacity, int32_t layerMask) {
  // The form !(radius >= 0) refuses NaN along with negative values; a radius of 0 is a point test.
  if (!bt_ || !results || capacity <= 0 || !(radius >= 0) || !Finite(center) || !std::isfinite(radius)) return 0;
  Sync();
  SphereQuery q;
  q.center = ToBt(center);
  q.radius = radius;
  q.mask = layerMask;
  q.results = results;
  q.capacity = capacity;
  VisitSphere(center, radius, &SphereQuery::Visit, &q);
  return q.count;
}

void PhysicsWorld::OverlapSphereAll(host::Vec3 center, float radius, std::vector<host::Collider*>& out, int32_t layerMask) {
  out.clear();
  if (!bt_ || !(radius >= 0) || !Finite(center) || !std::isfinite(radius)) return;
  Sync();
  SphereQuery q;
  q.center = ToBt(center);
  q.radius = radius;
  q.mask = layerMask;
  q.all = &out;
  VisitSphere(center, radius, &SphereQuery::Visit, &q);
}

bool PhysicsWorld::Raycast(host::Vec3 origin, host::Vec3 direction, float maxDistance, int32_t layerMask, host::RaycastHit& hit) {
  if (!bt_ || !Finite(origin) || !Finite(direction) || std::isnan(maxDistance)) return false;
  const float length = direction.Magnitude();
  if (!(length > 1e-5f)) return false;
  Sync();
  RayQuery q;
  q.origin = ToBt(origin);
  q.dir = ToBt(direction / length);
  // A negative distance means no limit, and infinity is cut to the same length: -1 gives 1e6, 50
  // stays 50.
  q.maxT = maxDistance < 0 ? kUnlimitedRay : std::min(maxDistance, kUnlimitedRay);
  q.mask = layerMask;
  // Bullet's bounds test multiplies by these inverses and uses m_signs to pick the near and far
  // bound on each axis. A zero component gets a huge finite value in place of a division by zero.
  q.m_rayDirectionInverse = btVector3(q.dir.x() == 0 ? BT_LARGE_FLOAT : 1 / q.dir.x(), q.dir.y() == 0 ? BT_LARGE_FLOAT : 1 / q.dir.y(),
                                      q.dir.z() == 0 ? BT_LARGE_FLOAT : 1 / q.dir.z());
  q.m_signs[0] = q.m_rayDirectionInverse.x() < 0;
  q.m_signs[1] = q.m_rayDirectionInverse.y() < 0;
  q.m_signs[2] = q.m_rayDirectionInverse.z() < 0;
  // The bounds search reaches a little further, so a surface exactly at the end is kept.
  const btScalar reach = q.maxT * btScalar(1.0001) + btScalar(1e-3);
  q.m_lambda_max = reach;
  bt_->broadphase.rayTest(q.origin, q.origin + q.dir * reach, q);
  // The result is written below this point, so a miss leaves the caller's struct untouched.
  if (!q.found) return false;
  hit.distance = q.bestT;
  hit.point = FromBt(q.origin + q.dir * q.bestT);
  hit.normal = FromBt(q.bestNormal);
  hit.collider = q.best;
  host::RigidBody* body = q.best->AttachedBody();
  hit.object = body ? &body->Object() : &q.best->Object();
  return true;
}

}  // namespace engine

namespace host::physics {

int OverlapSphere(Vec3 center, float radius, Collider** results, int capacity, int32_t layerMask) {
  engine::PhysicsWorld* w = engine::PhysicsWorld::Current();
  return w ? w->OverlapSphere(center, radius, results, capacity, layerMask) : 0;
}

void OverlapSphereAll(Vec3 center, float radius, std::vector<Collider*>& out, int32_t layerMask) {
  engine::PhysicsWorld* w = engine::PhysicsWorld::Current();
  // Without a world the list is still emptied, so no old entries pass for results.
  if (w) w->OverlapSphereAll(center, radius, out, layerMask);
  else out.clear();
}

bool Raycast(Vec3 origin, Vec3 direction, float maxDistance, int32_t layerMask, RaycastHit& hit) {
  engine::PhysicsWorld* w = engine::PhysicsWorld::Current();
  return w && w->Raycast(origin, direction, maxDistance, layerMask, hit);
}

}  // namespace host::physics
