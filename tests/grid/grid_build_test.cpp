// Building a placement grid: where the cells stand, how they are linked, which one is the
// central cell, and the one-layer and external variants.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tests/grid/grid_fakes.h"
#include "tests/support/test_world.h"
#include "world/cell.h"
#include "world/cell_grid.h"

namespace {

using host::Ref;
using host::SceneObject;
using host::Vec3;

// A spawn grid with a plain cell template, in its own world, for tables of cases.
game::CellGrid& MakeSpawnGrid(TestWorld& w, Vec3 gridPosition, int sizeX, int sizeZ, float stepX, float stepZ,
                              float yOffset) {
  SceneObject& prefab = w.Create("CellPrefab", nullptr, true);
  w.Add<game::Cell>(prefab);
  SceneObject& gridObject = w.Create("Grid");
  gridObject.SetPosition(gridPosition);
  auto& grid = w.Add<game::CellGrid>(gridObject);
  // These fields have to be written before Start(), which builds the grid. Callers may set more in
  // between, as the one-layer test does.
  w.Field<Ref<SceneObject>>(grid, "_cellPrefab") = &prefab;
  w.Field<int>(grid, "_gridSizeX") = sizeX;
  w.Field<int>(grid, "_gridSizeZ") = sizeZ;
  w.Field<float>(grid, "_gridCellStepX") = stepX;
  w.Field<float>(grid, "_gridCellStepZ") = stepZ;
  w.Field<float>(grid, "_yOffset") = yOffset;
  return grid;
}

// Holds a grid that has a prefab but no sizes or steps yet. A test calls ConfigureExample() and
// makes its own changes before Start(), since the cells are built there.
class GridBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    prefab_ = &w_.Create("CellPrefab", nullptr, true);
    w_.Add<game::Cell>(*prefab_);
    // The copies carry this component too, which gives the disabled-mesh test something to look
    // at.
    w_.Add<gridtest::FakeMesh>(*prefab_);
    gridObject_ = &w_.Create("Grid");
    grid_ = &w_.Add<game::CellGrid>(*gridObject_);
    Set<Ref<SceneObject>>("_cellPrefab", prefab_);
  }

  template <class T>
  void Set(const char* name, T value) {
    // Callers name T outright, so the argument is converted to the field's type:
    // Set<Ref<SceneObject>> turns a plain pointer into a Ref.
    w_.Field<T>(*grid_, name) = value;
  }

  // The example grid: 3 columns, 2 rows from (0, 0, 0), steps 2 and 3, raised by 0.5.
  void ConfigureExample() {
    Set<int>("_gridSizeX", 3);
    Set<int>("_gridSizeZ", 2);
    Set<float>("_gridCellStepX", 2.0f);
    Set<float>("_gridCellStepZ", 3.0f);
    Set<float>("_yOffset", 0.5f);
    Set<Vec3>("_startPoint", Vec3(0, 0, 0));
    // This is the spot of cell 1: x is 0 + 1 * 2, y is the raise of 0.5 and z is 0. That match
    // makes cell 1 the central one.
    gridObject_->SetPosition(Vec3(2, 0.5f, 0));
  }

  std::vector<SceneObject*> Cells() const {
    std::vector<SceneObject*> out;
    for (const auto& r : grid_->CellObjectList()) out.push_back(r.Get());
    return out;
  }
  // at() throws when the grid came out shorter than expected, instead of reading past the end.
  game::Cell* CellOf(int index) const { return Cells().at(static_cast<size_t>(index))->GetComponent<game::Cell>(); }
  // Turns a link into a list index so that expectations can be written as numbers. No cell gives
  // -1 and a foreign cell gives -2, so a stray link cannot pass for a missing one.
  int IndexOf(const game::Cell* cell) const {
    if (!cell) return -1;
    const auto cells = Cells();
    for (size_t i = 0; i < cells.size(); ++i)
      if (cells[i] == &cell->Object()) return static_cast<int>(i);
    return -2;  // a cell that is not part of the grid
  }

  TestWorld w_;
  SceneObject* prefab_ = nullptr;
  SceneObject* gridObject_ = nullptr;
  game::CellGrid* grid_ = nullptr;
};

TEST_F(GridBuild, ExampleGridStandsRowByRowAndFindsItsCentralCell) {
  ConfigureExample();
  w_.Start();

  // Index i stands in column i % 3 and row i / 3. Columns go up in x by 2 and rows go down in z by
  // 3, so cell 5 is at x = 2 * 2 = 4 and z = -3.
  const std::vector<Vec3> expected = {{0, 0.5f, 0},  {2, 0.5f, 0},  {4, 0.5f, 0},
                                      {0, 0.5f, -3}, {2, 0.5f, -3}, {4, 0.5f, -3}};
  const auto cells = Cells();
  ASSERT_EQ(cells.size(), expected.size());
  for (size_t i = 0; i < cells.size(); ++i) {
    // Exact comparison works because all these coordinates are small values that a float holds
    // without rounding.
    EXPECT_TRUE(cells[i]->Position().ExactlyEquals(expected[i])) << "cell " << i;
    EXPECT_EQ(cells[i]->Parent(), gridObject_) << "cell " << i;
    EXPECT_FALSE(cells[i]->IsTemplate());
    const game::Cell* cell = cells[i]->GetComponent<game::Cell>();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->OwnerGrid(), grid_);
    EXPECT_FALSE(cell->IsBusy());
    EXPECT_FALSE(cell->HasPrefab());
  }
  // The free list holds every cell, in build order.
  ASSERT_EQ(grid_->FreeCellObjectList().size(), cells.size());
  for (size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(grid_->FreeCellObjectList()[i].Get(), cells[i]);
  EXPECT_EQ(IndexOf(grid_->CentralCell()), 1);
}

TEST_F(GridBuild, ExampleGridLinksEveryCellToItsFourSides) {
  ConfigureExample();
  w_.Start();
  ASSERT_EQ(Cells().size(), 6u);

  struct Links {
    int left, right, front, rear;
  };
  // Cells 0..2 are the first row (z 0), 3..5 the second (z -3); -1 is no neighbour.
  const Links expected[] = {
      {-1, 1, -1, 3}, {0, 2, -1, 4}, {1, -1, -1, 5},
      {-1, 4, 0, -1}, {3, 5, 1, -1}, {4, -1, 2, -1},
  };
  // Front is the cell three places earlier in the list and rear the one three places later. Cell 4
  // has 3 and 5 at its sides, 1 in front and nothing behind. Rows do not wrap: cell 2 has no right
  // neighbour although cell 3 follows it.
  for (int i = 0; i < 6; ++i) {
    const game::Cell* cell = CellOf(i);
    EXPECT_EQ(IndexOf(cell->LeftNeighbor()), expected[i].left) << "cell " << i;
    EXPECT_EQ(IndexOf(cell->RightNeighbor()), expected[i].right) << "cell " << i;
    EXPECT_EQ(IndexOf(cell->FrontNeighbor()), expected[i].front) << "cell " << i;
    EXPECT_EQ(IndexOf(cell->RearNeighbor()), expected[i].rear) << "cell " << i;
  }
}

TEST(GridBuildCases, SizesOfZeroOrLessBuildNothing) {
  // One side of zero or less is enough to build nothing, even when the other side is valid, as in
  // 3 x 0.
  const std::pair<int, int> sizes[] = {{0, 2}, {3, 0}, {-1, 2}, {3, -4}, {0, 0}};
  for (const auto& [x, z] : sizes) {
    TestWorld w;
    game::CellGrid& grid = MakeSpawnGrid(w, Vec3(0, 0, 0), x, z, 1, 1, 0);
    w.Start();
    EXPECT_TRUE(grid.CellObjectList().empty()) << x << " x " << z;
    EXPECT_TRUE(grid.FreeCellObjectList().empty()) << x << " x " << z;
    EXPECT_EQ(grid.CentralCell(), nullptr) << x << " x " << z;
    EXPECT_EQ(grid.Object().ChildCount(), 0);
  }
}

TEST(GridBuildCases, CentralCellNeedsThePositionWithinTheEqualityTolerance) {
  struct Case {
    Vec3 gridPosition;
    std::optional<int> central;
  };
  // The cells stand at x 0, 2 and 4 and z 0 and -3, all at height 0.5. An offset of 0.001 has a
  // squared distance of about 1e-6 and is already no match. Height counts as well: 0.6 against 0.5
  // finds no central cell.
  const Case cases[] = {
      {{2, 0.5f, 0}, 1},
      {{2.000001f, 0.5f, 0}, 1},  // squared distance about 1e-12: equal
      {{2.001f, 0.5f, 0}, std::nullopt},
      {{4, 0.5f, -3}, 5},
      {{4, 0.6f, -3}, std::nullopt},
      {{1, 0.5f, 0}, std::nullopt},  // between two cells
  };
  for (const Case& c : cases) {
    TestWorld w;
    // No start point is set here. The grid's own position does not move the cells; it only decides
    // which of them is central.
    game::CellGrid& grid = MakeSpawnGrid(w, c.gridPosition, 3, 2, 2, 3, 0.5f);
    w.Start();
    ASSERT_EQ(grid.CellObjectList().size(), 6u);
    if (c.central) {
      ASSERT_NE(grid.CentralCell(), nullptr);
      EXPECT_EQ(&grid.CentralCell()->Object(), grid.CellObjectList()[static_cast<size_t>(*c.central)].Get());
    } else {
      EXPECT_EQ(grid.CentralCell(), nullptr) << c.gridPosition.x << " " << c.gridPosition.y;
    }
  }
}

TEST_F(GridBuild, StartTransformWinsOverTheStartPoint) {
  ConfigureExample();
  SceneObject& start = w_.Create("Start");
  start.SetPosition(Vec3(10, 1, 5));
  // ConfigureExample() has set the start point to the origin, so both sources are present and the
  // transform has to win. Cell 0 lands at (10, 1 + 0.5, 5). Cell 5 is two columns and one row
  // further, at x = 10 + 4 and z = 5 - 3.
  Set<Ref<SceneObject>>("_startPointTransform", &start);
  w_.Start();
  const auto cells = Cells();
  ASSERT_EQ(cells.size(), 6u);
  EXPECT_TRUE(cells[0]->Position().ExactlyEquals(Vec3(10, 1.5f, 5)));
  EXPECT_TRUE(cells[5]->Position().ExactlyEquals(Vec3(14, 1.5f, 2)));
}

// All six spots share one height, so comparing it with the grid's y keeps all of them or none. A
// grid only 0.001 lower already loses every cell.
TEST(GridBuildCases, OneLayerModeWithoutTerrainIsAllOrNothing) {
  struct Case {
    float gridY;
    size_t cells;
  };
  // Without terrain every spot has the origin's height (0 here).
  for (const Case& c : {Case{0.0f, 6u}, Case{0.5f, 0u}, Case{-0.001f, 0u}}) {
    TestWorld w;
    game::CellGrid& grid = MakeSpawnGrid(w, Vec3(0, c.gridY, 0), 3, 2, 2, 3, 0);
    w.Field<bool>(grid, "_oneLayerMode") = true;
    w.Start();
    EXPECT_EQ(grid.CellObjectList().size(), c.cells) << "grid y " << c.gridY;
    // A rejected spot must be absent from the free list too, or a cell that was never built could
    // be handed out.
    EXPECT_EQ(grid.FreeCellObjectList().size(), c.cells) << "grid y " << c.gridY;
  }
}

TEST_F(GridBuild, DisabledMeshesLeaveTheCellsActive) {
  ConfigureExample();
  Set<bool>("_disableCellMeshes", true);
  w_.Start();
  for (SceneObject* cell : Cells()) {
    // Only the mesh component is switched off; the object that carries the Cell stays active.
    EXPECT_TRUE(cell->ActiveInScene());
    ASSERT_NE(cell->GetComponent<gridtest::FakeMesh>(), nullptr);
    EXPECT_FALSE(cell->GetComponent<gridtest::FakeMesh>()->Enabled());
  }
}

// An external grid adopts scene objects in list order; their places come from the scene.
class ExternalGrid : public ::testing::Test {
 protected:
  // Makes a cell without a parent and with its mesh on, so adoption by a grid shows in both.
  SceneObject& MakeCell(const char* name, Vec3 at) {
    SceneObject& o = w_.Create(name);
    o.SetPosition(at);
    w_.Add<game::Cell>(o);
    w_.Add<gridtest::FakeMesh>(o);
    return o;
  }
  TestWorld w_;
};

TEST_F(ExternalGrid, AdoptsTheListInOrderAndLeavesTheRestAlone) {
  // Deliberately scattered: the links follow the list, not the positions.
  SceneObject& a = MakeCell("A", {5, 0, 5});
  SceneObject& b = MakeCell("B", {-3, 1, 0});
  SceneObject& c = MakeCell("C", {7, 0, 0});
  SceneObject& d = MakeCell("D", {1, 2, 3});
  SceneObject& extra = MakeCell("Extra", {9, 9, 9});
  SceneObject& gridObject = w_.Create("Grid");
  // The same place as C, which makes C the central cell: that choice goes by position even though
  // the links go by list order.
  gridObject.SetPosition(Vec3(7, 0, 0));
  auto& grid = w_.Add<game::CellGrid>(gridObject);
  w_.Field<bool>(grid, "_externalGridEnabled") = true;
  w_.Field<bool>(grid, "_disableCellMeshes") = true;
  // A size of 2 x 2 takes the first four entries, which leaves the fifth over.
  w_.Field<int>(grid, "_gridSizeX") = 2;
  w_.Field<int>(grid, "_gridSizeZ") = 2;
  w_.Field<std::vector<Ref<SceneObject>>>(grid, "_externalCellList") = {&a, &b, &c, &d, &extra};
  w_.Start();

  ASSERT_EQ(grid.CellObjectList().size(), 4u);
  const SceneObject* order[] = {&a, &b, &c, &d};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(grid.CellObjectList()[i].Get(), order[i]);
    EXPECT_EQ(grid.FreeCellObjectList()[i].Get(), order[i]);
    EXPECT_EQ(order[i]->Parent(), &gridObject);
    EXPECT_EQ(order[i]->GetComponent<game::Cell>()->OwnerGrid(), &grid);
    EXPECT_FALSE(order[i]->GetComponent<gridtest::FakeMesh>()->Enabled());
  }
  // The new parent stands at (7, 0, 0), so adoption must not add that offset to the cell's
  // position.
  EXPECT_TRUE(b.Position().ExactlyEquals(Vec3(-3, 1, 0)));  // kept its scene place

  auto* ca = a.GetComponent<game::Cell>();
  auto* cb = b.GetComponent<game::Cell>();
  auto* cc = c.GetComponent<game::Cell>();
  auto* cd = d.GetComponent<game::Cell>();
  // The list reads as the rows A B and C D, so A has B on its right and C behind it, wherever they
  // stand.
  EXPECT_EQ(ca->RightNeighbor(), cb);
  EXPECT_EQ(cb->LeftNeighbor(), ca);
  EXPECT_EQ(ca->RearNeighbor(), cc);
  EXPECT_EQ(cc->FrontNeighbor(), ca);
  EXPECT_EQ(cb->RearNeighbor(), cd);
  EXPECT_EQ(cd->FrontNeighbor(), cb);
  EXPECT_EQ(cc->RightNeighbor(), cd);
  EXPECT_EQ(cc->LeftNeighbor(), nullptr);
  EXPECT_EQ(cb->RightNeighbor(), nullptr);
  EXPECT_EQ(grid.CentralCell(), cc);

  auto* ce = extra.GetComponent<game::Cell>();
  // The surplus entry gets no owner, keeps its lack of a parent and keeps its mesh on, although
  // the grid disables the meshes of the cells it adopts.
  EXPECT_EQ(ce->OwnerGrid(), nullptr);
  EXPECT_EQ(extra.Parent(), nullptr);
  EXPECT_TRUE(extra.GetComponent<gridtest::FakeMesh>()->Enabled());
}

TEST_F(ExternalGrid, ShortListBuildsWhatItHas) {
  SceneObject& a = MakeCell("A", {0, 0, 0});
  SceneObject& b = MakeCell("B", {1, 0, 0});
  SceneObject& c = MakeCell("C", {0, 0, -1});
  SceneObject& gridObject = w_.Create("Grid");
  auto& grid = w_.Add<game::CellGrid>(gridObject);
  w_.Field<bool>(grid, "_externalGridEnabled") = true;
  w_.Field<int>(grid, "_gridSizeX") = 2;
  w_.Field<int>(grid, "_gridSizeZ") = 2;
  // Three entries for four places: the second row has only its first cell. C at index 2 is still
  // row 1, column 0, so its front neighbour is A.
  w_.Field<std::vector<Ref<SceneObject>>>(grid, "_externalCellList") = {&a, &b, &c};
  w_.Start();
  ASSERT_EQ(grid.CellObjectList().size(), 3u);
  EXPECT_EQ(grid.FreeCellObjectList().size(), 3u);
  EXPECT_EQ(c.GetComponent<game::Cell>()->FrontNeighbor(), a.GetComponent<game::Cell>());
  // The grid object was never moved from the origin, which is where A stands.
  EXPECT_EQ(grid.CentralCell(), a.GetComponent<game::Cell>());
}

}  // namespace
