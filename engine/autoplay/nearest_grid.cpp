#include "engine/autoplay/nearest_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

namespace {
// Far more cells than points buys nothing; this keeps a world spread thin from costing memory.
constexpr size_t kMaxCellsPerPoint = 4;
}  // namespace

void NearestGrid::Build(const std::vector<host::Vec3>& points, float cell) {
  count_ = points.size();
  starts_.clear();
  items_.clear();
  columns_ = rows_ = 0;
  if (points.empty()) return;
  float minX = points[0].x, maxX = minX, minZ = points[0].z, maxZ = minZ;
  for (const host::Vec3& p : points) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minZ = std::min(minZ, p.z);
    maxZ = std::max(maxZ, p.z);
  }
  // Without a cell size given, about one point per cell of the area they cover.
  if (cell <= 0) cell = std::max(std::sqrt((maxX - minX) * (maxZ - minZ) / static_cast<float>(points.size())), 1.0f);
  cell_ = cell;
  auto cellsFor = [&](float side) { return static_cast<double>((maxX - minX) / side + 1) * ((maxZ - minZ) / side + 1); };
  while (cellsFor(cell_) > static_cast<double>(points.size() * kMaxCellsPerPoint + 16)) cell_ *= 2;
  minX_ = minX;
  minZ_ = minZ;
  columns_ = static_cast<int>((maxX - minX) / cell_) + 1;
  rows_ = static_cast<int>((maxZ - minZ) / cell_) + 1;
  // Counting sort by cell keeps each cell's points in index order.
  starts_.assign(static_cast<size_t>(columns_) * static_cast<size_t>(rows_) + 1, 0);
  std::vector<uint32_t> cellOf(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    cellOf[i] = static_cast<uint32_t>(CellZ(points[i].z) * columns_ + CellX(points[i].x));
    ++starts_[cellOf[i] + 1];
  }
  for (size_t c = 1; c < starts_.size(); ++c) starts_[c] += starts_[c - 1];
  items_.resize(points.size());
  std::vector<uint32_t> fill(starts_.begin(), starts_.end() - 1);
  for (size_t i = 0; i < points.size(); ++i) items_[fill[cellOf[i]]++] = static_cast<uint32_t>(i);
}

int NearestGrid::CellX(float x) const {
  const float c = std::floor((x - minX_) / cell_);
  return std::clamp(std::isfinite(c) ? static_cast<int>(std::clamp(c, -1.0f, static_cast<float>(columns_))) : 0, 0,
                    columns_ - 1);
}

int NearestGrid::CellZ(float z) const {
  const float c = std::floor((z - minZ_) / cell_);
  return std::clamp(std::isfinite(c) ? static_cast<int>(std::clamp(c, -1.0f, static_cast<float>(rows_))) : 0, 0,
                    rows_ - 1);
}

int NearestGrid::Nearest(host::Vec3 from, const std::function<float(size_t)>& distance,
                         const std::function<bool(size_t)>& accept) const {
  if (columns_ == 0) return -1;
  const int cx = CellX(from.x), cz = CellZ(from.z);
  float best = std::numeric_limits<float>::max();
  int bestIndex = -1;
  auto visit = [&](int x, int z) {
    const size_t c = static_cast<size_t>(z) * static_cast<size_t>(columns_) + static_cast<size_t>(x);
    for (uint32_t k = starts_[c]; k < starts_[c + 1]; ++k) {
      const uint32_t i = items_[k];
      if (!accept(i)) continue;
      const float d = distance(i);
      // Nearer, or as near and earlier: what a scan in index order keeps.
      if (d > best || (d == best && bestIndex >= 0 && static_cast<int>(i) > bestIndex)) continue;
      best = d;
      bestIndex = static_cast<int>(i);
    }
  };
  const int maxRing = std::max({cx, columns_ - 1 - cx, cz, rows_ - 1 - cz});
  for (int ring = 0; ring <= maxRing; ++ring) {
    // Every point of ring `ring` is at least (ring - 1) cells from `from`, even from outside
    // the grid; stop once that is farther than the best found (ties still looked at, and a
    // hair to spare for a point that rounding put in the next cell).
    if (bestIndex >= 0 && (static_cast<float>(ring - 1) - 1e-3f) * cell_ > best) break;
    const int x0 = cx - ring, x1 = cx + ring, z0 = cz - ring, z1 = cz + ring;
    for (int x = std::max(x0, 0); x <= std::min(x1, columns_ - 1); ++x) {
      if (z0 >= 0) visit(x, z0);
      if (ring > 0 && z1 < rows_) visit(x, z1);
    }
    for (int z = std::max(z0 + 1, 0); z <= std::min(z1 - 1, rows_ - 1); ++z) {
      if (x0 >= 0) visit(x0, z);
      if (ring > 0 && x1 < columns_) visit(x1, z);
    }
  }
  return bestIndex;
}

}  // namespace engine
