// The built-in player's grid of ground points answers exactly what a scan over every point
// in order answers: the nearest accepted point, the first of equally near ones.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/autoplay/nearest_grid.h"

namespace {

float Flat(host::Vec3 a, host::Vec3 b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

int Scan(const std::vector<host::Vec3>& points, host::Vec3 from, const std::vector<bool>& accepted) {
  int best = -1;
  float bestDistance = std::numeric_limits<float>::max();
  for (size_t i = 0; i < points.size(); ++i) {
    const float d = Flat(points[i], from);
    if (d < bestDistance && accepted[i]) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

TEST(NearestGrid, AnswersAsAScanOverEveryPointDoes) {
  struct Layout {
    const char* name;
    float cell;
    bool regular;     // a lattice, full of equally near points
    float accepted;   // share of points that pass the test
  };
  const Layout layouts[] = {
      {"lattice, all accepted", 4.0f, true, 1.0f},
      {"lattice, few accepted", 4.0f, true, 0.02f},
      {"scattered, cells picked by the grid", 0.0f, false, 0.5f},
      {"scattered, tiny cells", 0.3f, false, 0.1f},
      {"lattice, none accepted", 4.0f, true, 0.0f},
  };
  std::mt19937 random(7);
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    std::vector<host::Vec3> points;
    std::uniform_real_distribution<float> spread(-60.0f, 60.0f);
    for (int i = 0; i < 1600; ++i) {
      if (layout.regular) points.push_back({(i % 40) * 1.6f - 30.0f, -0.5f, (i / 40) * 1.6f - 30.0f});
      else points.push_back({spread(random), 0.0f, spread(random)});
    }
    std::bernoulli_distribution accept(layout.accepted);
    std::vector<bool> accepted;
    for (size_t i = 0; i < points.size(); ++i) accepted.push_back(accept(random));
    engine::NearestGrid grid;
    grid.Build(points, layout.cell);
    std::uniform_real_distribution<float> where(-150.0f, 150.0f);  // inside and far outside
    for (int q = 0; q < 400; ++q) {
      // Every other query stands on a point of the lattice, where ties are most common.
      const host::Vec3 from = q % 2 ? points[static_cast<size_t>(q) % points.size()] : host::Vec3{where(random), 0, where(random)};
      const int got = grid.Nearest(
          from, [&](size_t i) { return Flat(points[i], from); }, [&](size_t i) { return accepted[i]; });
      ASSERT_EQ(got, Scan(points, from, accepted)) << "from " << from.x << ", " << from.z;
    }
  }
}

TEST(NearestGrid, EmptyAndSinglePointGrids) {
  engine::NearestGrid grid;
  grid.Build({}, 4.0f);
  EXPECT_EQ(grid.Nearest({0, 0, 0}, [](size_t) { return 0.0f; }, [](size_t) { return true; }), -1);
  const std::vector<host::Vec3> one{{5, 0, 5}};
  grid.Build(one, 0.0f);
  EXPECT_EQ(grid.Nearest({-1000, 0, 1000}, [&](size_t i) { return Flat(one[i], {-1000, 0, 1000}); },
                         [](size_t) { return true; }),
            0);
}

}  // namespace
