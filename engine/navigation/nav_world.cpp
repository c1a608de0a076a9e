#include "engine/navigation/nav_world.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "host/component.h"
#include "host/scene_object.h"

namespace engine::nav {

namespace {
constexpr uint32_t kBoxBit = 0x80000000u;
constexpr double kInf = std::numeric_limits<double>::infinity();
// A component of the motion below this share of its length counts as none, so a slide along
// an edge does not keep bumping into it through rounding.
constexpr double kParallel = 1e-6;
// A point this far inside a grown box is caught in it (the box appeared over the agent) and
// may walk out; nearer its faces the box still holds it off.
constexpr double kDeep = 10 * NavWorld::kSkin;
// How far past an edge a point still counts as on the surface: the sweep hands a point from
// one area to the next across seams within this, so a path never strays further.
constexpr double kOnSurface = 4 * NavWorld::kSkin;
constexpr double kSqrt2 = 1.4142135623730951;
// Offsets shorter than this move nothing.
constexpr double kTinyMove = 1e-9;

struct Bounds {
  double minX, minZ, maxX, maxZ;
};

Bounds BoundsOf(const Area& a) { return {a.minX, a.minZ, a.maxX, a.maxZ}; }

Bounds BoundsOf(const Box& b) {
  // Extent of the turned box along world x and z.
  const double ex = std::fabs(b.axisX) * b.halfX + std::fabs(b.axisZ) * b.halfZ;
  const double ez = std::fabs(b.axisZ) * b.halfX + std::fabs(b.axisX) * b.halfZ;
  return {b.centerX - ex, b.centerZ - ez, b.centerX + ex, b.centerZ + ez};
}

bool Holds(const Area& a, double x, double z, double tol) {
  return x >= a.minX - tol && x <= a.maxX + tol && z >= a.minZ - tol && z <= a.maxZ + tol;
}
}  // namespace

void NavWorld::Clear() {
  areas_.clear();
  boxes_.clear();
  built_ = false;
}

bool NavWorld::Live(const host::Component* owner) const { return owner == nullptr || owner->IsLive(); }

bool NavWorld::BoxIgnored(const Box& b, const host::SceneObject* self) const {
  if (!Live(b.owner)) return true;
  return self != nullptr && b.owner != nullptr && &b.owner->Object() == self;
}

void NavWorld::Build() {
  built_ = true;
  const size_t n = areas_.size() + boxes_.size();
  areaStamp_.assign(areas_.size(), 0);
  boxStamp_.assign(boxes_.size(), 0);
  stamp_ = 0;
  candAreas_.clear();
  candAreas_.reserve(areas_.size());
  candBoxes_.clear();
  candBoxes_.reserve(boxes_.size());
  cellStart_.clear();
  cellItems_.clear();
  cellsX_ = cellsZ_ = 0;
  if (n == 0) return;

  Bounds all{kInf, kInf, -kInf, -kInf};
  double extentSum = 0;
  auto grow = [&](const Bounds& b) {
    all.minX = std::min(all.minX, b.minX);
    all.minZ = std::min(all.minZ, b.minZ);
    all.maxX = std::max(all.maxX, b.maxX);
    all.maxZ = std::max(all.maxZ, b.maxZ);
    extentSum += std::max(b.maxX - b.minX, b.maxZ - b.minZ);
  };
  for (const Area& a : areas_) grow(BoundsOf(a));
  for (const Box& b : boxes_) grow(BoundsOf(b));

  // Cells about the size of a typical item, but never many more cells than items.
  const double width = std::max(all.maxX - all.minX, 1e-6);
  const double depth = std::max(all.maxZ - all.minZ, 1e-6);
  cell_ = std::max(extentSum / static_cast<double>(n), 1e-3);
  const double maxCells = 4.0 * static_cast<double>(n) + 16.0;
  for (;;) {
    const double cx = std::ceil(width / cell_), cz = std::ceil(depth / cell_);
    if (cx * cz <= maxCells) {
      cellsX_ = std::max(1, static_cast<int>(cx));
      cellsZ_ = std::max(1, static_cast<int>(cz));
      break;
    }
    cell_ *= 1.5;
  }
  originX_ = all.minX;
  originZ_ = all.minZ;

  const size_t cells = static_cast<size_t>(cellsX_) * static_cast<size_t>(cellsZ_);
  cellStart_.assign(cells + 1, 0);
  auto cellRange = [&](const Bounds& b, int& x0, int& z0, int& x1, int& z1) {
    auto clampCell = [](double v, int count) {
      return static_cast<int>(std::clamp(std::floor(v), 0.0, count - 1.0));
    };
    x0 = clampCell((b.minX - originX_) / cell_, cellsX_);
    x1 = clampCell((b.maxX - originX_) / cell_, cellsX_);
    z0 = clampCell((b.minZ - originZ_) / cell_, cellsZ_);
    z1 = clampCell((b.maxZ - originZ_) / cell_, cellsZ_);
  };
  // Two passes: count per cell, then fill.
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<uint32_t> fill;
    if (pass == 1) {
      for (size_t c = 0; c < cells; ++c) cellStart_[c + 1] += cellStart_[c];
      cellItems_.assign(cellStart_[cells], 0);
      fill.assign(cellStart_.begin(), cellStart_.end() - 1);
    }
    auto place = [&](const Bounds& b, uint32_t item) {
      int x0, z0, x1, z1;
      cellRange(b, x0, z0, x1, z1);
      for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x) {
          const size_t c = static_cast<size_t>(z) * static_cast<size_t>(cellsX_) + static_cast<size_t>(x);
          if (pass == 0) ++cellStart_[c + 1];
          else cellItems_[fill[c]++] = item;
        }
    };
    for (size_t i = 0; i < areas_.size(); ++i) place(BoundsOf(areas_[i]), static_cast<uint32_t>(i));
    for (size_t i = 0; i < boxes_.size(); ++i) place(BoundsOf(boxes_[i]), static_cast<uint32_t>(i) | kBoxBit);
  }
}

void NavWorld::Gather(double minX, double minZ, double maxX, double maxZ) const {
  candAreas_.clear();
  candBoxes_.clear();
  if (cellsX_ == 0) return;
  if (++stamp_ == 0) {  // the stamps wrapped: start them afresh
    std::fill(areaStamp_.begin(), areaStamp_.end(), 0);
    std::fill(boxStamp_.begin(), boxStamp_.end(), 0);
    stamp_ = 1;
  }
  const double fx0 = std::floor((minX - originX_) / cell_), fx1 = std::floor((maxX - originX_) / cell_);
  const double fz0 = std::floor((minZ - originZ_) / cell_), fz1 = std::floor((maxZ - originZ_) / cell_);
  if (fx1 < 0 || fz1 < 0 || fx0 >= cellsX_ || fz0 >= cellsZ_) return;  // outside every item
  // Clamped while still floating point: a far point must not overflow the cast.
  const int x0 = static_cast<int>(std::max(0.0, fx0)), x1 = static_cast<int>(std::min(cellsX_ - 1.0, fx1));
  const int z0 = static_cast<int>(std::max(0.0, fz0)), z1 = static_cast<int>(std::min(cellsZ_ - 1.0, fz1));
  for (int z = z0; z <= z1; ++z)
    for (int x = x0; x <= x1; ++x) {
      const size_t c = static_cast<size_t>(z) * static_cast<size_t>(cellsX_) + static_cast<size_t>(x);
      for (uint32_t k = cellStart_[c]; k < cellStart_[c + 1]; ++k) {
        const uint32_t item = cellItems_[k];
        if (item & kBoxBit) {
          const uint32_t i = item & ~kBoxBit;
          if (boxStamp_[i] != stamp_) {
            boxStamp_[i] = stamp_;
            candBoxes_.push_back(i);
          }
        } else if (areaStamp_[item] != stamp_) {
          areaStamp_[item] = stamp_;
          candAreas_.push_back(item);
        }
      }
    }
}

int NavWorld::FindArea(double x, double z, double nearY, double tolerance) const {
  int best = -1;
  double bestGap = kInf;
  for (uint32_t i : candAreas_) {
    const Area& a = areas_[i];
    if (!Live(a.owner) || !Holds(a, x, z, tolerance)) continue;
    const double gap = std::fabs(a.height - nearY);
    if (gap < bestGap) {
      bestGap = gap;
      best = static_cast<int>(i);
    }
  }
  return best;
}

bool NavWorld::Snap(double& x, double& z, double& y) const {
  // Rare (an agent placed off the surface), so a plain scan of every area.
  double bestD = kInf, bestGap = kInf;
  double bx = x, bz = z, by = y;
  bool found = false;
  for (const Area& a : areas_) {
    if (!Live(a.owner)) continue;
    const double cx = std::clamp(x, a.minX, a.maxX), cz = std::clamp(z, a.minZ, a.maxZ);
    const double d = (cx - x) * (cx - x) + (cz - z) * (cz - z);
    const double gap = std::fabs(a.height - y);
    if (d < bestD || (d == bestD && gap < bestGap)) {
      bestD = d;
      bestGap = gap;
      bx = cx;
      bz = cz;
      by = a.height;
      found = true;
    }
  }
  if (!found) return false;
  x = bx;
  z = bz;
  y = by;
  return true;
}

// Where the point leaves the union of live areas along p + t d, t in [0, 1]: each area holds
// one interval of t; chain the intervals from t = 0 onward (areas that meet or overlap hand the
// point on to each other) and stop where no area carries it further.
void NavWorld::WalkableExit(double px, double pz, double dx, double dz, Hit& hit) const {
  const double len = std::sqrt(dx * dx + dz * dz);
  const double tTol = kSkin / len;
  // Intervals are taken on the areas grown a little beyond the tolerance of FindArea, so the
  // area found under the start always holds it and areas that meet hand the point on; the
  // exit itself is put on the exact edge.
  const double grow = 2 * kSkin;
  const bool movesX = std::fabs(dx) > kParallel * len, movesZ = std::fabs(dz) > kParallel * len;
  double cur = 0;
  int last = -1;
  int lastAxis = -1;
  bool progressed = true;
  while (progressed && cur < 1) {
    progressed = false;
    int best = -1, bestAxis = -1;
    double bestHi = -kInf;
    for (uint32_t i : candAreas_) {
      const Area& a = areas_[i];
      if (!Live(a.owner)) continue;
      double lo = -kInf, hi = kInf;
      int hiAxis = -1;
      // Narrows [lo, hi] to where the point is between the area's sides on one axis; false
      // when the point does not move along that axis and lies beyond those sides.
      auto within = [&](bool moves, double p, double d, double min, double max, int axis) {
        if (!moves) return !(p < min - grow || p > max + grow);
        double t1 = (min - grow - p) / d, t2 = (max + grow - p) / d;
        if (t1 > t2) std::swap(t1, t2);
        lo = std::max(lo, t1);
        if (t2 < hi) {
          hi = t2;
          hiAxis = axis;
        }
        return true;
      };
      if (!within(movesX, px, dx, a.minX, a.maxX, 0) || !within(movesZ, pz, dz, a.minZ, a.maxZ, 2)) continue;
      if (lo > hi || lo > cur + tTol || hi < cur - tTol) continue;
      if (hi > bestHi) {
        bestHi = hi;
        best = static_cast<int>(i);
        bestAxis = hiAxis;
      }
    }
    if (best < 0) break;
    if (last < 0 || bestHi > cur) {
      progressed = bestHi > cur;
      cur = std::max(cur, bestHi);
      last = best;
      lastAxis = bestAxis;
    }
  }
  if (last < 0) {  // no area under the start after all: go nowhere rather than anywhere
    hit.t = 0;
    hit.box = false;
    hit.axis = -2;
    return;
  }
  if (cur >= 1 || lastAxis < 0) return;  // never leaves the surface
  const Area& a = areas_[static_cast<size_t>(last)];
  double face, t;
  if (lastAxis == 0) {
    face = dx > 0 ? a.maxX : a.minX;
    t = (face - px) / dx;
  } else {
    face = dz > 0 ? a.maxZ : a.minZ;
    t = (face - pz) / dz;
  }
  t = std::clamp(t, 0.0, 1.0);
  if (t >= hit.t) return;
  hit.t = t;
  hit.box = false;
  hit.axis = lastAxis;
  hit.faceValue = face;
}

// Where p + t d enters the box grown by the radius. Works in the box's frame. A point already
// well inside (a box that appeared over the agent) may walk out: the box is ignored.
void NavWorld::BoxEntry(const Box& b, double px, double pz, double dx, double dz, double radius, Hit& hit) const {
  const double ax = b.axisX, az = b.axisZ;  // local x axis; local z axis is (-az, ax)
  const double rx = px - b.centerX, rz = pz - b.centerZ;
  const double q[2] = {rx * ax + rz * az, -rx * az + rz * ax};
  const double v[2] = {dx * ax + dz * az, -dx * az + dz * ax};
  const double e[2] = {b.halfX + radius, b.halfZ + radius};
  const double s[2] = {e[0] - kSkin, e[1] - kSkin};
  const double len = std::sqrt(v[0] * v[0] + v[1] * v[1]);
  if (s[0] <= 0 || s[1] <= 0) return;  // too thin to block anything

  auto setHit = [&](double t, int axis, double sign) {
    if (t >= hit.t) return;
    hit.t = t;
    hit.box = true;
    hit.axis = -1;
    // Outward normal of the face in world terms.
    if (axis == 0) {
      hit.normalX = sign * ax;
      hit.normalZ = sign * az;
    } else {
      hit.normalX = sign * -az;
      hit.normalZ = sign * ax;
    }
  };

  if (std::fabs(q[0]) < e[0] - kDeep && std::fabs(q[1]) < e[1] - kDeep) return;  // deep inside
  if (std::fabs(q[0]) < s[0] && std::fabs(q[1]) < s[1]) {
    // On the face within the skin: blocked only when heading inward.
    const double pen0 = s[0] - std::fabs(q[0]), pen1 = s[1] - std::fabs(q[1]);
    const int axis = pen0 <= pen1 ? 0 : 1;
    const double sign = q[axis] >= 0 ? 1.0 : -1.0;
    if (v[axis] * sign < -kParallel * len) setHit(0, axis, sign);
    return;
  }
  double tEnter = -kInf, tExit = kInf;
  int enterAxis = -1;
  double enterSign = 0;
  for (int k = 0; k < 2; ++k) {
    if (std::fabs(v[k]) <= kParallel * len) {
      if (std::fabs(q[k]) >= s[k]) return;  // runs beside the box
      continue;
    }
    double t1 = (-s[k] - q[k]) / v[k], t2 = (s[k] - q[k]) / v[k];
    if (t1 > t2) std::swap(t1, t2);
    if (t1 > tEnter) {
      tEnter = t1;
      enterAxis = k;
      enterSign = v[k] > 0 ? -1.0 : 1.0;
    }
    tExit = std::min(tExit, t2);
  }
  if (enterAxis < 0 || tEnter >= tExit || tEnter > 1 || tExit <= 0) return;
  setHit(std::max(0.0, tEnter), enterAxis, enterSign);
}

MoveResult NavWorld::Move(host::Vec3 from, host::Vec3 offset, float radius, const host::SceneObject* self) {
  if (!built_) Build();
  MoveResult result;
  result.position = from;
  if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(from.z) || !std::isfinite(offset.x) ||
      !std::isfinite(offset.z))
    return result;  // nowhere to go from, or no way to go: nothing moves
  double px = from.x, pz = from.z, py = from.y;
  double dx = offset.x, dz = offset.z;
  const double r = std::max(0.0, static_cast<double>(radius));
  if (std::sqrt(dx * dx + dz * dz) < kTinyMove) {
    // Moving by nothing changes nothing, not even the height.
    double h;
    result.onSurface = HeightAt(from, h);
    return result;
  }

  // A box grown by the radius along its own turned axes reaches up to radius x sqrt(2)
  // beyond its bounds along the world axes.
  const double reach = std::sqrt(dx * dx + dz * dz) + r * kSqrt2 + kOnSurface;
  Gather(px - reach, pz - reach, px + reach, pz + reach);
  if (FindArea(px, pz, py) < 0) {
    if (!Snap(px, pz, py)) return result;  // nothing walkable anywhere
    Gather(px - reach, pz - reach, px + reach, pz + reach);
  }

  for (int slide = 0; slide < kMaxSlides; ++slide) {
    const double len = std::sqrt(dx * dx + dz * dz);
    if (len < kTinyMove) break;
    Hit hit;
    WalkableExit(px, pz, dx, dz, hit);
    for (uint32_t i : candBoxes_) {
      const Box& b = boxes_[i];
      if (BoxIgnored(b, self)) continue;
      BoxEntry(b, px, pz, dx, dz, r, hit);
    }
    px += dx * hit.t;
    pz += dz * hit.t;
    if (hit.t >= 1) break;
    result.blocked = true;
    double rx = dx * (1 - hit.t), rz = dz * (1 - hit.t);
    if (hit.box) {
      const double into = rx * hit.normalX + rz * hit.normalZ;
      if (into < 0) {
        rx -= into * hit.normalX;
        rz -= into * hit.normalZ;
      }
    } else if (hit.axis == -2) {
      break;
    } else if (hit.axis == 0) {
      px = hit.faceValue;
      rx = 0;
    } else {
      pz = hit.faceValue;
      rz = 0;
    }
    dx = rx;
    dz = rz;
  }

  // Stand on the area under the end point, exactly inside it, at its height. The tolerance is
  // that of the sweep, which lets a point run a hair past an edge where areas meet.
  const int at = FindArea(px, pz, py, kOnSurface);
  if (at >= 0) {
    const Area& a = areas_[static_cast<size_t>(at)];
    px = std::clamp(px, a.minX, a.maxX);
    pz = std::clamp(pz, a.minZ, a.maxZ);
    py = a.height;
  }
  result.onSurface = true;
  result.position = host::Vec3(static_cast<float>(px), static_cast<float>(py), static_cast<float>(pz));
  return result;
}

bool NavWorld::HeightAt(host::Vec3 point, double& height) const {
  if (!built_) const_cast<NavWorld*>(this)->Build();
  if (!std::isfinite(point.x) || !std::isfinite(point.z)) return false;
  Gather(point.x - kOnSurface, point.z - kOnSurface, point.x + kOnSurface, point.z + kOnSurface);
  const int at = FindArea(point.x, point.z, point.y, kOnSurface);
  if (at < 0) return false;
  height = areas_[static_cast<size_t>(at)].height;
  return true;
}

bool NavWorld::IsWalkable(host::Vec3 point, float radius, const host::SceneObject* self) const {
  if (!built_) const_cast<NavWorld*>(this)->Build();
  if (!std::isfinite(point.x) || !std::isfinite(point.z)) return false;
  const double r = std::max(0.0, static_cast<double>(radius));
  const double reach = r * kSqrt2 + kOnSurface;
  Gather(point.x - reach, point.z - reach, point.x + reach, point.z + reach);
  if (FindArea(point.x, point.z, point.y, kOnSurface) < 0) return false;
  for (uint32_t i : candBoxes_) {
    const Box& b = boxes_[i];
    if (BoxIgnored(b, self)) continue;
    const double rx = point.x - b.centerX, rz = point.z - b.centerZ;
    const double qx = rx * b.axisX + rz * b.axisZ, qz = -rx * b.axisZ + rz * b.axisX;
    if (std::fabs(qx) < b.halfX + r - kSkin && std::fabs(qz) < b.halfZ + r - kSkin) return false;
  }
  return true;
}

}  // namespace engine::nav
