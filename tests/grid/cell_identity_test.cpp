// Islands placed by grid cells keep their identity across launches: a copy's id comes from
// what made it, so a bought island comes back on its own cell whatever order the cells place
// their islands in and whatever else was copied before.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "flow/saved_keys.h"
#include "tests/support/scene_loading.h"
#include "tests/support/test_world.h"
#include "world/cell.h"
#include "world/cell_grid.h"
#include "world/island.h"

namespace {

using host::SceneObject;

// A grid of 3 x 2 cells, each able to place a locked island, and a plain rock template.
constexpr const char* kScene = R"({
  "objects": [
    {"name": "Grid", "components": [{"type": "CellGrid", "_cellPrefab": "CellTemplate", "_gridSizeX": 3,
      "_gridSizeZ": 2, "_gridCellStepX": 10, "_gridCellStepZ": 10}]}
  ],
  "templates": [
    {"name": "CellTemplate", "components": [{"type": "Cell", "_prefabsList": ["IslandTemplate"]}]},
    {"name": "IslandTemplate", "components": [{"type": "Island", "_cost": 50, "_buyWrapper": "IslandTemplate/Buy"}],
     "children": [{"name": "Buy"}, {"name": "Content", "active": false}]},
    {"name": "Rock", "children": [{"name": "Chip"}]}
  ]
})";

struct Launch {
  explicit Launch(const engine::MemoryStore* carried = nullptr) {
    if (carried)
      for (const auto& [key, entry] : carried->Entries()) {
        if (entry.isFloat) w.Store().WriteFloat(key, entry.floatValue);
        else w.Store().WriteInt(key, entry.intValue);
      }
    LoadJson(w, kScene, "cells.json");
    w.Start();
    w.Step();
    grid = w.scene().Find("Grid")->GetComponent<game::CellGrid>();
  }
  game::Cell& CellAt(size_t i) { return *grid->CellObjectList().at(i).Get()->GetComponent<game::Cell>(); }
  SceneObject* IslandOn(size_t i) { return CellAt(i)._ownedIsland.Get(); }
  void CopyRock() {
    host::scene::Instantiate(*w.scene().Find("Rock"), host::Vec3(50, 0, 50), host::Quat::Identity());
  }

  TestWorld w;
  game::CellGrid* grid = nullptr;
};

TEST(CellIdentity, ABoughtIslandComesBackOnItsOwnCell) {
  engine::MemoryStore saved;
  std::map<size_t, host::ObjectId> idOnCell;
  {
    Launch first;
    ASSERT_EQ(first.grid->CellObjectList().size(), 6u);
    for (size_t i = 0; i < 6; ++i) first.CellAt(i).SpawnPrefab();
    first.w.Step();
    std::set<host::ObjectId> distinct;
    first.w.scene().ForEach([&](SceneObject& o) { EXPECT_TRUE(distinct.insert(o.Id()).second) << o.Path(); });
    for (size_t i = 0; i < 6; ++i) idOnCell[i] = first.IslandOn(i)->Id();
    // The island on the fifth cell is bought.
    game::Island& island = *first.IslandOn(4)->GetComponent<game::Island>();
    first.w.Store().WriteInt(game::saved_keys::IslandKey(island.Object().Id()), 1);
    for (const auto& [key, entry] : first.w.Store().Entries()) {
      if (entry.isFloat) saved.WriteFloat(key, entry.floatValue);
      else saved.WriteInt(key, entry.intValue);
    }
  }

  // Another launch copies something else first and places the islands in the other order.
  Launch second(&saved);
  second.CopyRock();
  second.CopyRock();
  for (size_t i = 6; i-- > 0;) second.CellAt(i).SpawnPrefab();
  second.w.Step();
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(second.IslandOn(i)->Id(), idOnCell[i]) << "cell " << i;
    EXPECT_EQ(second.IslandOn(i)->GetComponent<game::Island>()->Activated(), i == 4) << "cell " << i;
  }
  std::set<host::ObjectId> distinct;
  second.w.scene().ForEach([&](SceneObject& o) { EXPECT_TRUE(distinct.insert(o.Id()).second) << o.Path(); });
}

// Copies of one template by one maker are told apart by their order; the parts of a copy
// have ids of their own; a copy made again after a clear is a new island.
TEST(CellIdentity, CopiesOfOneMakerDifferAndRepeatAcrossLaunches) {
  auto ids = [](bool rockFirst) {
    Launch l;
    if (rockFirst) l.CopyRock();
    std::vector<host::ObjectId> out;
    game::Cell& cell = l.CellAt(0);
    cell.SpawnPrefab();
    out.push_back(cell._ownedIsland.Get()->Id());
    out.push_back(cell._ownedIsland.Get()->Child(0)->Id());
    cell.Clear();
    cell.SpawnPrefab();
    out.push_back(cell._ownedIsland.Get()->Id());
    return out;
  };
  const std::vector<host::ObjectId> a = ids(false);
  EXPECT_EQ(ids(true), a);
  EXPECT_EQ(std::set<host::ObjectId>(a.begin(), a.end()).size(), a.size());
}

}  // namespace
