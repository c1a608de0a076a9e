// Neighbour detection at creation: colliders within 5 units, sides by exact equality of the
// cross coordinate, y ignored, diagonals and other colliders skipped.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/physics/physics_components.h"
#include "tests/islands/island_fixture.h"

namespace {

using host::Vec3;
using isltest::IslandWorld;
using isltest::Side;
using isltest::TestIsland;

// Islands 8 wide whose root collider fills their square: side-by-side islands 8 apart touch,
// so each one's collider reaches 4 units from the other's position.
void GiveCollider(IslandWorld& iw, TestIsland& t, float size = 8.0f) {
  auto& box = iw.w.Add<engine::BoxCollider>(*t.root);
  box.size = Vec3(size, 1, size);
  // The buy zone is a trigger volume below the root: it has no island on its own object.
  auto& zone = iw.w.Add<engine::BoxCollider>(*t.buyZone);
  zone.size = Vec3(2, 2, 2);
  zone.isTrigger = true;
}

struct NeighborCase {
  const char* name;
  Vec3 other;
  std::optional<Side> sideOfCentre;
};

class IslandNeighbors : public ::testing::TestWithParam<NeighborCase> {};

TEST_P(IslandNeighbors, FindsTheSideByPosition) {
  const NeighborCase& c = GetParam();
  IslandWorld iw;
  TestIsland& centre = iw.Add("Centre", 0, 0, 10, false);
  TestIsland& other = iw.Add("Other", 0, 0, 10, false);
  other.root->SetPosition(c.other);
  GiveCollider(iw, centre);
  GiveCollider(iw, other);
  iw.w.Start();

  for (int s = 0; s < 4; ++s) {
    const bool expected = c.sideOfCentre && *c.sideOfCentre == s;
    EXPECT_EQ(centre.SideRecord(iw.w, static_cast<Side>(s)).NeighborIsland.Get(), expected ? other.island : nullptr)
        << "centre side " << s;
    const bool back = c.sideOfCentre && isltest::Opposite(*c.sideOfCentre) == s;
    EXPECT_EQ(other.SideRecord(iw.w, static_cast<Side>(s)).NeighborIsland.Get(), back ? centre.island : nullptr)
        << "other side " << s;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Positions, IslandNeighbors,
    ::testing::Values(NeighborCase{"Right", {8, 0, 0}, isltest::kRight},
                      NeighborCase{"Left", {-8, 0, 0}, isltest::kLeft},
                      NeighborCase{"Top", {0, 0, 8}, isltest::kTop},
                      NeighborCase{"Bottom", {0, 0, -8}, isltest::kBottom},
                      NeighborCase{"HeightIgnored", {8, 2.5f, 0}, isltest::kRight},
                      NeighborCase{"OffsetInZByAThousandth", {8, 0, 0.001f}, std::nullopt},
                      NeighborCase{"OffsetInXByAThousandth", {0.001f, 0, -8}, std::nullopt},
                      NeighborCase{"Diagonal", {6, 0, 6}, std::nullopt},
                      NeighborCase{"OutOfReach", {10, 0, 0}, std::nullopt}),
    [](const ::testing::TestParamInfo<NeighborCase>& info) { return std::string(info.param.name); });

TEST(IslandNeighborsMore, SceneLinksStayWhenNothingIsFoundAndOtherCollidersAreIgnored) {
  IslandWorld iw;
  TestIsland& centre = iw.Add("Centre", 0, 0, 10, false);
  TestIsland& far = iw.Add("Far", 5, 0, 10, false);
  GiveCollider(iw, centre);
  GiveCollider(iw, far);
  // A scene-set link survives detection that finds nobody on that side.
  centre.SideRecord(iw.w, isltest::kTop).NeighborIsland = far.island;
  // A plain collider right beside the island carries no island.
  host::SceneObject& rock = iw.w.Create("Rock");
  rock.SetPosition(Vec3(3, 0, 0));
  iw.w.Add<engine::BoxCollider>(rock);
  iw.w.Start();

  EXPECT_EQ(centre.SideRecord(iw.w, isltest::kTop).NeighborIsland.Get(), far.island);
  EXPECT_EQ(centre.SideRecord(iw.w, isltest::kRight).NeighborIsland.Get(), nullptr);
  EXPECT_EQ(centre.SideRecord(iw.w, isltest::kLeft).NeighborIsland.Get(), nullptr);
}

TEST(IslandNeighborsMore, GridOfThreeByThreeLinksEveryInnerSide) {
  IslandWorld iw;
  TestIsland* grid[3][3];
  for (int x = 0; x < 3; ++x)
    for (int z = 0; z < 3; ++z) {
      grid[x][z] = &iw.Add("Island_" + std::to_string(x) + "_" + std::to_string(z), 0, 0, 10, x == 1 && z == 1);
      grid[x][z]->root->SetPosition(Vec3(8.0f * static_cast<float>(x), 0, 8.0f * static_cast<float>(z)));
      GiveCollider(iw, *grid[x][z]);
    }
  iw.w.Start();
  for (int x = 0; x < 3; ++x)
    for (int z = 0; z < 3; ++z) {
      TestIsland& t = *grid[x][z];
      auto n = [&](Side s) { return t.SideRecord(iw.w, s).NeighborIsland.Get(); };
      EXPECT_EQ(n(isltest::kLeft), x > 0 ? grid[x - 1][z]->island : nullptr) << x << "," << z;
      EXPECT_EQ(n(isltest::kRight), x < 2 ? grid[x + 1][z]->island : nullptr) << x << "," << z;
      EXPECT_EQ(n(isltest::kTop), z < 2 ? grid[x][z + 1]->island : nullptr) << x << "," << z;
      EXPECT_EQ(n(isltest::kBottom), z > 0 ? grid[x][z - 1]->island : nullptr) << x << "," << z;
    }
  // Only the centre starts active; its four side neighbours see it at their first frame.
  iw.w.Step(1.0f / 60.0f);
  for (int x = 0; x < 3; ++x)
    for (int z = 0; z < 3; ++z) {
      const bool side = (x == 1) != (z == 1);
      if (side) {
        EXPECT_TRUE(grid[x][z]->island->Visible()) << x << "," << z;
      }
    }
}

}  // namespace
