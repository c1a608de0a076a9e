// One-layer grids on terrain: spots off the grid's own height are skipped, and the links of
// the cells that are made follow the chain and pairing rules exactly.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/render/render_model.h"
#include "tests/support/test_world.h"
#include "world/cell.h"
#include "world/cell_grid.h"

namespace {

using host::Ref;
using host::SceneObject;
using host::Vec3;

struct Links {
  int left, right, front, rear;  // build indices; -1 for none
};

struct Case {
  const char* name;
  // Terrain heights of the 3 x 3 spots, row 0 first (z = 0, -2, -4), columns x = 0, 2, 4.
  // Spots at height 0 (the grid's own) get a cell, spots at height 1 are skipped.
  std::array<std::array<float, 3>, 3> rows;
  std::vector<Vec3> positions;  // of the cells made, in build order
  std::vector<Links> links;
};

int IndexOf(const game::CellGrid& grid, const game::Cell* cell) {
  if (!cell) return -1;
  for (size_t i = 0; i < grid.CellObjectList().size(); ++i)
    if (grid.CellObjectList()[i].Get() == &cell->Object()) return static_cast<int>(i);
  return -2;
}

class OneLayerGrid : public ::testing::TestWithParam<Case> {};

TEST_P(OneLayerGrid, SkipsOffLayerSpotsAndLinksTheRest) {
  const Case& c = GetParam();
  TestWorld w;

  // A 3 x 3 height grid spanning x 0..4 and z -4..0, one unit high: its samples fall exactly
  // on the grid's spots.
  SceneObject& ground = w.Create("Terrain");
  ground.SetPosition(Vec3(0, 0, -4));
  auto& terrain = w.Add<engine::render::Terrain>(ground);
  terrain.size = Vec3(4, 1, 4);
  terrain.resolution = 3;
  terrain.heights.assign(9, 0.0f);
  for (int r = 0; r < 3; ++r)
    for (int col = 0; col < 3; ++col) {
      const int iz = 2 - r;  // the terrain's rows run from its base (z -4) upward
      terrain.heights[static_cast<size_t>(iz * 3 + col)] = c.rows[static_cast<size_t>(r)][static_cast<size_t>(col)];
    }

  SceneObject& prefab = w.Create("CellPrefab", nullptr, true);
  w.Add<game::Cell>(prefab);
  SceneObject& gridObject = w.Create("Grid");
  auto& grid = w.Add<game::CellGrid>(gridObject);
  w.Field<Ref<SceneObject>>(grid, "_cellPrefab") = &prefab;
  w.Field<int>(grid, "_gridSizeX") = 3;
  w.Field<int>(grid, "_gridSizeZ") = 3;
  w.Field<float>(grid, "_gridCellStepX") = 2;
  w.Field<float>(grid, "_gridCellStepZ") = 2;
  w.Field<bool>(grid, "_terrainBasedGrid") = true;
  w.Field<bool>(grid, "_oneLayerMode") = true;
  w.Start();

  ASSERT_EQ(grid.CellObjectList().size(), c.positions.size());
  EXPECT_EQ(grid.FreeCellObjectList().size(), c.positions.size());
  for (size_t i = 0; i < c.positions.size(); ++i) {
    const SceneObject* o = grid.CellObjectList()[i].Get();
    EXPECT_TRUE(o->Position().ExactlyEquals(c.positions[i])) << "cell " << i;
    const game::Cell* cell = o->GetComponent<game::Cell>();
    EXPECT_EQ(IndexOf(grid, cell->LeftNeighbor()), c.links[i].left) << "cell " << i;
    EXPECT_EQ(IndexOf(grid, cell->RightNeighbor()), c.links[i].right) << "cell " << i;
    EXPECT_EQ(IndexOf(grid, cell->FrontNeighbor()), c.links[i].front) << "cell " << i;
    EXPECT_EQ(IndexOf(grid, cell->RearNeighbor()), c.links[i].rear) << "cell " << i;
  }
  // The grid object stands at (0, 0, 0): the first spot, when it is made, is the central cell.
  if (c.rows[0][0] == 0.0f) {
    EXPECT_EQ(IndexOf(grid, grid.CentralCell()), 0);
  } else {
    EXPECT_EQ(grid.CentralCell(), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, OneLayerGrid,
    ::testing::Values(
        // Pairs with the cell made two before (row 0 made two); a row whose column 0 is
        // skipped continues the previous row's chain.
        Case{"Gaps",
             {{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}},
             {{0, 0, 0}, {4, 0, 0}, {2, 0, -2}, {4, 0, -2}, {0, 0, -4}, {2, 0, -4}},
             {{-1, 1, -1, 2}, {0, 2, -1, 3}, {1, 3, 0, 4}, {2, -1, 1, 5}, {-1, 5, 2, -1}, {4, -1, 3, -1}}},
        // Cells made before the first column-0 cell get no left or right link.
        Case{"NoColumnZeroInRowZero",
             {{{1, 0, 0}, {0, 0, 0}, {1, 1, 1}}},
             {{2, 0, 0}, {4, 0, 0}, {0, 0, -2}, {2, 0, -2}, {4, 0, -2}},
             {{-1, -1, -1, 2}, {-1, -1, -1, 3}, {-1, 3, 0, 4}, {2, 4, 1, -1}, {3, -1, 2, -1}}},
        // Row 0 makes nothing: the first row with cells takes its part and the build completes.
        Case{"EmptyRowZero",
             {{{1, 1, 1}, {0, 0, 0}, {0, 1, 0}}},
             {{0, 0, -2}, {2, 0, -2}, {4, 0, -2}, {0, 0, -4}, {4, 0, -4}},
             {{-1, 1, -1, 3}, {0, 2, -1, 4}, {1, -1, -1, -1}, {-1, 4, 0, -1}, {3, -1, 1, -1}}},
        Case{"EveryRowSkipped", {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}}, {}, {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
