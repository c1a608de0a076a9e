#pragma once
// Navigation: the walkable surface of the scene and the agents that walk it. No paths are
// planned; an agent is moved by an offset and kept on the surface.
//
// Scene components:
//   { "type": "NavWalkableArea", "size": [20, 20] }
//       An axis-aligned rectangle of the horizontal plane, centred on its object's world
//       position, `size` = [extent along x, extent along z] in the object's units (the
//       object's scale applies, its rotation does not; a size of 0 or less, or one that is not
//       a finite number, makes no area). The walkable height is the object's
//       world y. Several areas make one surface: their union is walkable, and an agent crosses
//       freely between areas that meet or overlap, taking the height of the area it ends on.
//       Author the areas as the region the agent's centre may reach.
//   { "type": "NavObstacle", "center": [0, 0, 0], "size": [1, 1, 4] }
//       A box in its object's frame (position, scale and turn about the up axis; tilt is
//       ignored). It blocks in the horizontal plane at any height.
//   { "type": "NavAgent", "speed": 3.5, "radius": 0.5 }
//       The agent on its object: `speed` is read and written by the game (the offsets passed
//       to Move are the game's own), `radius` keeps the agent's centre that far from every
//       obstacle (the box grown by the radius keeps square corners). Radius 0 is a point.
//
// Areas and obstacles count while they are live: enabled and their object active in the
// scene. Hiding an island's border object therefore opens the way through it, and hiding an
// island's ground takes its area out of the surface.
//
// NavAgent.Move(offset): moves the agent's object by the horizontal part of the offset; it
// stops at edges and slides along them, never passes through an obstacle however long the
// offset, and ends at the height of the area it stands on. An agent that is off the surface
// is first put on its nearest point. A disabled agent (or one whose object is hidden) is not
// moved; an offset of length zero changes nothing; with no live area anywhere the agent stays
// where it is. An agent's own object never blocks it. An agent caught well inside an
// obstacle (one that appeared over it) may walk out of it. Edges are exact to about 0.1 mm:
// an agent held against an edge frame after frame neither jitters nor creeps. Facing is the
// caller's business.
//
// The surface is rebuilt (allocating) only when an area or obstacle is added, removed or
// moved; hiding, showing, enabling and disabling cost nothing, and a move allocates nothing.
#include <unordered_set>
#include <vector>

#include "engine/core/engine.h"
#include "engine/navigation/nav_world.h"
#include "host/host.h"

namespace engine {

class Navigation;

class NavWalkableArea : public host::Component {
 public:
  host::Vec2 size{1, 1};
  static void Reflect(host::TypeBuilder<NavWalkableArea>& t);

 private:
  friend class Navigation;
  bool listed_ = false;
};

class NavObstacle : public host::Component {
 public:
  host::Vec3 center;
  host::Vec3 size = host::Vec3::One();
  static void Reflect(host::TypeBuilder<NavObstacle>& t);

 private:
  friend class Navigation;
  bool listed_ = false;
};

class NavAgent : public host::NavAgent {
 public:
  float speed = 3.5f;
  float radius = 0.5f;

  float Speed() const override { return speed; }
  void SetSpeed(float unitsPerSecond) override { speed = unitsPerSecond; }
  void Move(host::Vec3 offset) override;
  // Whether the last Move was stopped by an edge somewhere along the way.
  bool Blocked() const { return blocked_; }

  static void Reflect(host::TypeBuilder<NavAgent>& t);

 private:
  bool blocked_ = false;
};

class Navigation : public Subsystem {
 public:
  void Attach(Scene& scene) override;
  void Detach(Scene& scene) override;
  void OnComponentAdded(host::Component& c) override;
  void OnComponentRemoved(host::Component& c) override;
  void OnTransformChanged(host::SceneObject& o) override;

  // The move of NavAgent.Move for a circle of the radius at `from` (onSurface false when
  // nothing is walkable).
  nav::MoveResult Move(host::Vec3 from, host::Vec3 offset, float radius, const host::SceneObject* self = nullptr);
  bool IsWalkable(host::Vec3 point, float radius = 0);
  bool HeightAt(host::Vec3 point, float& height);
  // The surface as last built, for tests and tools.
  const nav::NavWorld& World();
  // Rebuilds the surface at the next query: for code that changed a size or centre field of
  // an area or obstacle after the scene started.
  void Refresh() { dirty_ = true; }

 private:
  void Rebuild();
  void Forget();

  std::vector<NavWalkableArea*> areas_;
  std::vector<NavObstacle*> obstacles_;
  // The objects carrying areas or obstacles and all their ancestors: moving any of them
  // moves part of the surface.
  std::unordered_set<const host::SceneObject*> movers_;
  nav::NavWorld world_;
  bool dirty_ = true;
};

}  // namespace engine
