// Locked islands with no open island beside them, side by side or corner to corner, keep
// their outline out of the physics' work (their buy zones stay: a scene may let the digger
// reach any of them); opening an island, by purchase or restored from the store, brings it
// and the islands around it back in reach.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <utility>

#include "engine/physics/physics_components.h"
#include "engine/physics/physics_world.h"
#include "flow/saved_keys.h"
#include "tests/islands/island_fixture.h"

namespace isltest {
namespace {

using Place = std::pair<int, int>;

// A grid of 4 x 3 islands, each with an outline trigger on its root and a trigger on its
// buy zone, linked to its side neighbours.
class ReachGrid {
 public:
  static constexpr int kX = 4, kZ = 3;

  ReachGrid(IslandWorld& iw, const std::set<Place>& open) : iw_(iw) {
    for (int z = 0; z < kZ; ++z)
      for (int x = 0; x < kX; ++x) {
        TestIsland& t = iw.Add("Island_" + std::to_string(x) + "_" + std::to_string(z), x, z, 5, open.count({x, z}) > 0);
        outline_[x][z] = &Trigger(*t.root);
        pad_[x][z] = &Trigger(*t.buyZone);
        at_[x][z] = &t;
      }
    for (int z = 0; z < kZ; ++z)
      for (int x = 0; x < kX; ++x) {
        if (x + 1 < kX) iw.Link(*at_[x][z], kRight, *at_[x + 1][z]);
        if (z + 1 < kZ) iw.Link(*at_[x][z], kTop, *at_[x][z + 1]);
      }
  }

  TestIsland& At(int x, int z) { return *at_[x][z]; }

  // The islands whose outline is kept out of the physics' world.
  std::set<Place> OutOfReach() const {
    const engine::PhysicsWorld* physics = engine::PhysicsWorld::Current();
    std::set<Place> out;
    for (int z = 0; z < kZ; ++z)
      for (int x = 0; x < kX; ++x) {
        EXPECT_FALSE(physics->KeptOutOfReach(*pad_[x][z])) << "buy zone " << x << "," << z;
        if (physics->KeptOutOfReach(*outline_[x][z])) out.insert({x, z});
      }
    return out;
  }

 private:
  engine::BoxCollider& Trigger(host::SceneObject& o) {
    auto& c = iw_.w.Add<engine::BoxCollider>(o);
    c.size = {2, 2, 2};
    c.isTrigger = true;
    return c;
  }

  IslandWorld& iw_;
  TestIsland* at_[kX][kZ] = {};
  engine::BoxCollider* outline_[kX][kZ] = {};
  engine::BoxCollider* pad_[kX][kZ] = {};
};

std::set<Place> AllBut(const std::set<Place>& near) {
  std::set<Place> out;
  for (int z = 0; z < ReachGrid::kZ; ++z)
    for (int x = 0; x < ReachGrid::kX; ++x)
      if (!near.count({x, z})) out.insert({x, z});
  return out;
}

struct StartCase {
  const char* what;
  std::set<Place> open;
  std::set<Place> outOfReach;
};
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.what; }

class IslandReachAtStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(IslandReachAtStart, OnlyIslandsAroundAnOpenOneStayInReach) {
  const StartCase& c = GetParam();
  IslandWorld iw;
  ReachGrid grid(iw, c.open);
  iw.w.Start();
  engine::PhysicsWorld::Current()->KeepZonesOutOfReach(true);
  iw.w.Step(1.0f / 60.0f);
  EXPECT_EQ(grid.OutOfReach(), c.outOfReach) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IslandReachAtStart,
    ::testing::Values(
        StartCase{"open in a corner: its side and corner neighbours in reach", {{0, 0}},
                  AllBut({{0, 0}, {1, 0}, {0, 1}, {1, 1}})},
        StartCase{"open in the middle: all around it", {{1, 1}}, AllBut({{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1},
                                                                        {0, 2}, {1, 2}, {2, 2}})},
        StartCase{"two open far apart", {{0, 0}, {3, 2}}, {{2, 0}, {3, 0}, {0, 2}, {1, 2}}},
        StartCase{"none open: nothing in reach", {}, AllBut({})}));

TEST(IslandReach, BuyingAnIslandBringsTheIslandsAroundItInReach) {
  IslandWorld iw;
  ReachGrid grid(iw, {{0, 0}});
  iw.w.Start();
  engine::PhysicsWorld::Current()->KeepZonesOutOfReach(true);
  iw.w.Step(1.0f / 60.0f);
  iw.wallet->SetCurrentMoney(100);
  TestIsland& next = grid.At(1, 1);
  for (int i = 0; i < 20 && !next.island->Activated(); ++i) {
    next.island->Pay(1);
    iw.w.Step(1.0f / 60.0f);
  }
  ASSERT_TRUE(next.island->Activated());
  EXPECT_EQ(grid.OutOfReach(), std::set<Place>({{3, 0}, {3, 1}, {3, 2}}));
}

// Restored islands open in the host's order: one restored after its neighbours' first frames
// still brings them back in reach.
TEST(IslandReach, AnIslandRestoredFromTheStoreBringsTheIslandsAroundItInReach) {
  IslandWorld iw;
  ReachGrid grid(iw, {{0, 0}});
  iw.w.Store().WriteInt(game::saved_keys::IslandKey(grid.At(3, 2).root->Id()), 1);
  iw.w.Start();
  engine::PhysicsWorld::Current()->KeepZonesOutOfReach(true);
  iw.w.Step(1.0f / 60.0f);
  EXPECT_TRUE(grid.At(3, 2).island->Activated());
  EXPECT_EQ(grid.OutOfReach(), std::set<Place>({{2, 0}, {3, 0}, {0, 2}, {1, 2}}));
}

}  // namespace
}  // namespace isltest
