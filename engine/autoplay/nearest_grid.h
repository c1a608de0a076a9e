#pragma once
// Points on the ground (x, z) bucketed into square cells, for "the nearest point that passes
// a test" without looking at every point: the search walks rings of cells outward from the
// one asked about and stops once no further ring can hold anything nearer. The built-in
// player keeps the world's ground pieces in one, so a world of 60,000 pieces costs what
// the few around the digger cost.
//
// The points are where things stood when the grid was built; ground pieces sink but never
// slide, so that holds for them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "host/math.h"

namespace engine {

class NearestGrid {
 public:
  // `cell` is the side of a cell in world units; 0 picks one for about a point per cell.
  void Build(const std::vector<host::Vec3>& points, float cell);

  // The index of the point nearest to `from` on the ground (flat distance) among those that
  // `accept`, the lowest index among equally near ones; -1 when none is accepted. `distance`
  // gives a point's flat distance from `from` (the caller's own measure, so the answer is the
  // same as a scan over every point in index order with that measure); it is asked only
  // about accepted points, so `accept` should be the cheaper of the two.
  int Nearest(host::Vec3 from, const std::function<float(size_t)>& distance,
              const std::function<bool(size_t)>& accept) const;

  size_t Size() const { return count_; }

 private:
  int CellX(float x) const;
  int CellZ(float z) const;

  float cell_ = 1;
  float minX_ = 0, minZ_ = 0;
  int columns_ = 0, rows_ = 0;
  size_t count_ = 0;
  // Points of cell (cx, cz) are items_[starts_[cz * columns_ + cx] .. starts_[.. + 1]), in
  // ascending index order.
  std::vector<uint32_t> starts_;
  std::vector<uint32_t> items_;
};

}  // namespace engine
