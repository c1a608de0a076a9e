#pragma once
// The walkable surface in the horizontal plane, with no scene attached: a union of
// axis-aligned rectangles, each at its own height, minus boxes that block while they are
// live. An agent is a circle: its centre must stay on the union of the areas (author the
// areas as the region the agent's centre may reach), and it keeps its radius away from
// every live box (each box is grown by the radius, with square corners).
//
// Moving an agent sweeps its centre along the offset, stops at the first edge it would
// cross, drops the part of the rest of the offset that points into that edge and carries on
// with what is left along it (at most a few times per move), so the agent slides along walls
// and into corners without passing through thin boxes, whatever the length of the offset.
//
// A uniform grid of buckets keeps lookups local: a move looks only at the items whose
// bounds meet the disk it can reach. Queries allocate nothing once the world is built.
#include <cstdint>
#include <vector>

#include "host/math.h"

namespace host {
class Component;
class SceneObject;
}  // namespace host

namespace engine::nav {

// An axis-aligned walkable rectangle at a height.
struct Area {
  double minX = 0, minZ = 0, maxX = 0, maxZ = 0;
  double height = 0;
  // Walkable only while this component is live (enabled, object active in the scene);
  // none means always.
  const host::Component* owner = nullptr;
};

// A box turned about the up axis: centre, unit local x axis (the local z axis is its
// perpendicular (-axisZ, axisX)) and half extents along the two axes.
struct Box {
  double centerX = 0, centerZ = 0;
  double axisX = 1, axisZ = 0;
  double halfX = 0, halfZ = 0;
  const host::Component* owner = nullptr;  // blocks only while live; none means always
};

struct MoveResult {
  bool onSurface = false;  // false: no live area anywhere, nothing moved
  host::Vec3 position;     // the new position; y is the height of the area stood on
  bool blocked = false;    // some edge stopped part of the move
};

class NavWorld {
 public:
  // Distance kept inside the edges to absorb rounding, in world units.
  static constexpr double kSkin = 1e-4;
  // Sweeps per move: the first and up to three slides along the edges met.
  static constexpr int kMaxSlides = 4;

  void Clear();
  void AddArea(const Area& a) { areas_.push_back(a); built_ = false; }
  void AddBox(const Box& b) { boxes_.push_back(b); built_ = false; }
  const std::vector<Area>& Areas() const { return areas_; }
  const std::vector<Box>& Boxes() const { return boxes_; }
  // Buckets the items; run once after adding. Moves build on demand.
  void Build();

  // Moves a circle of the radius from `from` by the horizontal part of `offset`. An agent that
  // is not on any live area is first put on the nearest point of one. Boxes owned by a
  // component of `self` are not obstacles to it.
  MoveResult Move(host::Vec3 from, host::Vec3 offset, float radius, const host::SceneObject* self = nullptr);

  // The height of the live area under the point (the one nearest the point's own height
  // where several overlap); false when no live area holds it.
  bool HeightAt(host::Vec3 point, double& height) const;
  bool IsWalkable(host::Vec3 point, float radius = 0, const host::SceneObject* self = nullptr) const;

  // Grid shape, for tests and benchmarks.
  int GridCellsX() const { return cellsX_; }
  int GridCellsZ() const { return cellsZ_; }

 private:
  struct Hit {
    double t = 1;
    int axis = -1;          // walkable exit: 0 x, 2 z; -1 none
    double faceValue = 0;   // walkable exit: the exact edge coordinate
    double normalX = 0, normalZ = 0;  // box entry: the face's outward normal
    bool box = false;
  };

  void Gather(double minX, double minZ, double maxX, double maxZ) const;
  bool Live(const host::Component* owner) const;
  bool BoxIgnored(const Box& b, const host::SceneObject* self) const;
  // Among the gathered candidates: the live area holding the point within the tolerance.
  int FindArea(double x, double z, double nearY, double tolerance = kSkin) const;
  bool Snap(double& x, double& z, double& y) const;       // nearest point of any live area
  void WalkableExit(double px, double pz, double dx, double dz, Hit& hit) const;
  void BoxEntry(const Box& b, double px, double pz, double dx, double dz, double radius, Hit& hit) const;

  std::vector<Area> areas_;
  std::vector<Box> boxes_;
  bool built_ = false;

  // Grid: cell c holds items cellItems_[cellStart_[c] .. cellStart_[c+1]); an item is an area
  // index, or a box index with the top bit set.
  double originX_ = 0, originZ_ = 0, cell_ = 1;
  int cellsX_ = 0, cellsZ_ = 0;
  std::vector<uint32_t> cellStart_;
  std::vector<uint32_t> cellItems_;

  // Query scratch, sized at build so gathering never allocates.
  mutable std::vector<uint32_t> areaStamp_, boxStamp_;
  mutable uint32_t stamp_ = 0;
  mutable std::vector<uint32_t> candAreas_, candBoxes_;
};

}  // namespace engine::nav
