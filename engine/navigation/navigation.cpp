/*
 * Keeps a flat walkable world in step with the scene's area and obstacle components and moves
 * agents over it. Adding, removing or moving a component only updates the lists and sets dirty_;
 * the next query calls Rebuild, which turns the lists into world_ and notes in movers_ the objects
 * whose transforms matter. NavAgent::Move reaches the subsystem through the current engine, sends
 * its position through the world and writes the result back to its object.
 */
#include "engine/navigation/navigation.h"

#include <algorithm>
#include <cmath>

#include "engine/core/component_cast.h"

namespace engine {

void NavWalkableArea::Reflect(host::TypeBuilder<NavWalkableArea>& t) { t.Field("size", &NavWalkableArea::size); }

void NavObstacle::Reflect(host::TypeBuilder<NavObstacle>& t) {
  t.Field("center", &NavObstacle::center).Field("size", &NavObstacle::size);
}

void NavAgent::Reflect(host::TypeBuilder<NavAgent>& t) {
  t.Field("speed", &NavAgent::speed)
      .Field("radius", &NavAgent::radius)
      .Field("_blocked", &NavAgent::blocked_)
      .Method("Move", &NavAgent::Move)
      .Method("SetSpeed", &NavAgent::SetSpeed)
      .Property("Speed", &NavAgent::Speed)
      .Property("Blocked", &NavAgent::Blocked);
}

HOST_REGISTER_COMPONENT(NavWalkableArea)
HOST_REGISTER_COMPONENT(NavObstacle)
HOST_REGISTER_COMPONENT(NavAgent)

void NavAgent::Move(host::Vec3 offset) {
  // An early return leaves blocked_ as the last completed move set it.
  if (!IsLive() || !Engine::HasCurrent()) return;
  Navigation* nav = Engine::Current().Find<Navigation>();
  if (!nav) return;
  host::SceneObject& o = Object();
  const nav::MoveResult r = nav->Move(o.Position(), offset, radius, &o);
  blocked_ = r.blocked;
  // Writing an unchanged position would be a needless transform change, and for an agent whose
  // object is in movers_ it could cost a rebuild.
  if (r.onSurface && !r.position.ExactlyEquals(o.Position())) o.SetPosition(r.position);
}

// --- the subsystem ---

void Navigation::Attach(Scene& scene) {
  // Components added before the subsystem watched the scene (a scene built by the loader).
  scene.ForEachComponent([](host::Component& c) { return KindCast<NavWalkableArea>(&c) || KindCast<NavObstacle>(&c); },
                         [this](host::Component& c) { OnComponentAdded(c); });
  dirty_ = true;
}

void Navigation::Detach(Scene& /*scene*/) { Forget(); }

// The scene is going away with its components: drop the lists without touching them.
void Navigation::Forget() {
  areas_.clear();
  obstacles_.clear();
  movers_.clear();
  world_.Clear();
  dirty_ = true;
}

void Navigation::OnComponentAdded(host::Component& c) {
  if (c.Object().IsTemplate()) return;
  if (auto* a = KindCast<NavWalkableArea>(&c)) {
    // Attach's scan and the added callback may both report a component; listed_ keeps it from
    // entering the list twice.
    if (a->listed_) return;
    a->listed_ = true;
    areas_.push_back(a);
    dirty_ = true;
  } else if (auto* b = KindCast<NavObstacle>(&c)) {
    if (b->listed_) return;
    b->listed_ = true;
    obstacles_.push_back(b);
    dirty_ = true;
  }
}

void Navigation::OnComponentRemoved(host::Component& c) {
  // A component that was never listed, such as one on a template, leaves the surface as it is.
  if (auto* a = dynamic_cast<NavWalkableArea*>(&c); a && a->listed_) {
    a->listed_ = false;
    std::erase(areas_, a);
    dirty_ = true;
  } else if (auto* b = dynamic_cast<NavObstacle*>(&c); b && b->listed_) {
    b->listed_ = false;
    std::erase(obstacles_, b);
    dirty_ = true;
  }
}

void Navigation::OnTransformChanged(host::SceneObject& o) {
  // movers_ dates from the last Rebuild, which suffices: a change to the lists sets dirty_, so it
  // is refilled before the next query.
  if (!dirty_ && movers_.count(&o)) dirty_ = true;
}

void Navigation::Rebuild() {
  dirty_ = false;
  world_.Clear();
  movers_.clear();
  auto noteMover = [this](const host::SceneObject& o) {
    for (const host::SceneObject* p = &o; p; p = p->Parent())
      if (!movers_.insert(p).second) break;  // the rest of the chain is already in
  };
  for (NavWalkableArea* a : areas_) {
    const host::SceneObject& o = a->Object();
    // Noted before the extent checks: an object scaled to 0 yields no area now, but scaling it up
    // again must trigger a rebuild.
    noteMover(o);
    const host::Vec3 scale = o.LossyScale();
    // A size of 0 or less has no extent; a mirrored (negatively scaled) object keeps its extent.
    if (!(a->size.x > 0) || !(a->size.y > 0)) continue;
    // Size 20 under scale -0.5 gives a half extent of 5, so a centre at x = 3 spans -2 to 8.
    const double hx = 0.5 * a->size.x * std::fabs(static_cast<double>(scale.x));
    const double hz = 0.5 * a->size.y * std::fabs(static_cast<double>(scale.z));
    // The form !(h > 0) also rejects NaN, which h <= 0 would let through.
    if (!(hx > 0) || !(hz > 0) || !std::isfinite(hx) || !std::isfinite(hz)) continue;  // no extent
    const host::Vec3 c = o.Position();
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) continue;
    nav::Area area;
    area.minX = c.x - hx;
    area.maxX = c.x + hx;
    area.minZ = c.z - hz;
    area.maxZ = c.z + hz;
    area.height = c.y;
    // Hidden or disabled components are added too; the world checks the owner's liveness at query
    // time, so showing one needs no rebuild.
    area.owner = a;
    world_.AddArea(area);
  }
  for (NavObstacle* b : obstacles_) {
    const host::SceneObject& o = b->Object();
    noteMover(o);
    const host::Vec3 scale = o.LossyScale();
    if (!(b->size.x > 0) || !(b->size.z > 0)) continue;
    const double hx = 0.5 * b->size.x * std::fabs(static_cast<double>(scale.x));
    const double hz = 0.5 * b->size.z * std::fabs(static_cast<double>(scale.z));
    if (!(hx > 0) || !(hz > 0) || !std::isfinite(hx) || !std::isfinite(hz)) continue;
    const host::Vec3 c = o.TransformPoint(b->center);
    // The height is not checked because it plays no part in the box.
    if (!std::isfinite(c.x) || !std::isfinite(c.z)) continue;
    // The box's local x axis laid flat; a box stood on end falls back to its forward axis.
    host::Vec3 right = o.Right();
    double ax = right.x, az = right.z;
    double len = std::sqrt(ax * ax + az * az);
    if (len < 1e-6) {
      const host::Vec3 f = o.Forward();
      // The box's local z axis is (-axisZ, axisX), so this choice makes it match forward: forward
      // (1, 0) in x and z gives axis (0, -1), whose perpendicular is (1, 0).
      ax = f.z;
      az = -f.x;
      len = std::sqrt(ax * ax + az * az);
    }
    // With neither axis usable the box lines up with the world, and the division below never meets
    // a zero length.
    if (len < 1e-6) {
      ax = 1;
      az = 0;
      len = 1;
    }
    nav::Box box;
    box.centerX = c.x;
    box.centerZ = c.z;
    // The axis must have unit length, since the world uses dot products with it as distances.
    box.axisX = ax / len;
    box.axisZ = az / len;
    box.halfX = hx;
    box.halfZ = hz;
    box.owner = b;
    world_.AddBox(box);
  }
  world_.Build();
}

nav::MoveResult Navigation::Move(host::Vec3 from, host::Vec3 offset, float radius, const host::SceneObject* self) {
  if (dirty_) Rebuild();
  return world_.Move(from, offset, radius, self);
}

bool Navigation::IsWalkable(host::Vec3 point, float radius) {
  if (dirty_) Rebuild();
  // No object is passed as self, so an agent's own live obstacle counts against the point here,
  // unlike in its Move.
  return world_.IsWalkable(point, radius);
}

bool Navigation::HeightAt(host::Vec3 point, float& height) {
  if (dirty_) Rebuild();
  double h = 0;
  // On failure the caller's height keeps its old value.
  if (!world_.HeightAt(point, h)) return false;
  height = static_cast<float>(h);
  return true;
}

const nav::NavWorld& Navigation::World() {
  if (dirty_) Rebuild();
  return world_;
}

ENGINE_REGISTER_SUBSYSTEM(20, Navigation)

}  // namespace engine
