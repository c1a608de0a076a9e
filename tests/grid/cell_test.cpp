// A grid cell placing its object: spawn, re-place, clear, and the template index.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/test_world.h"
#include "world/cell.h"
#include "world/island.h"

namespace {

using host::Ref;
using host::SceneObject;
using host::Vec3;

// Offers one cell and two templates, one with an Island component and one without. The template
// list is left for each test to fill, and Start() is left to the tests as well.
class CellSpawn : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument makes the object a template, which is how Placed() tells it from a copy.
    islandTemplate_ = &w_.Create("IslandTemplate", nullptr, true);
    w_.Add<game::Island>(*islandTemplate_);
    plainTemplate_ = &w_.Create("RockTemplate", nullptr, true);
    cellObject_ = &w_.Create("Cell");
    // Away from the origin and turned, so a copy left at a default place or direction would fail
    // the comparisons with the cell.
    cellObject_->SetPositionAndRotation(Vec3(4, 1, -2), host::Quat::Euler(0, 90, 0));
    cell_ = &w_.Add<game::Cell>(*cellObject_);
  }
  void SetTemplates(std::vector<Ref<SceneObject>> list) {
    w_.Field<std::vector<Ref<SceneObject>>>(*cell_, "_prefabsList") = std::move(list);
  }
  // Gives a reference, so a test can set the index and later read what SpawnPrefab left in it.
  int& SpawnIndex() { return w_.Field<int>(*cell_, "_spawnIndex"); }
  // Copies placed at the top of the scene (everything but the cell and the templates).
  std::vector<SceneObject*> Placed() {
    std::vector<SceneObject*> out;
    // Only roots are searched: a copy put under the cell by mistake would be missed here and fail
    // the size checks.
    for (SceneObject* root : w_.scene().Roots())
      if (!root->IsTemplate() && root != cellObject_) out.push_back(root);
    return out;
  }

  TestWorld w_;
  SceneObject* islandTemplate_ = nullptr;
  SceneObject* plainTemplate_ = nullptr;
  SceneObject* cellObject_ = nullptr;
  game::Cell* cell_ = nullptr;
};

TEST_F(CellSpawn, PlacesOneIslandThatKnowsItsCell) {
  SetTemplates({islandTemplate_, plainTemplate_});
  w_.Start();
  cell_->SpawnPrefab();

  const auto placed = Placed();
  ASSERT_EQ(placed.size(), 1u);
  SceneObject* copy = placed[0];
  EXPECT_EQ(copy->Parent(), nullptr);
  EXPECT_TRUE(copy->Position() == cellObject_->Position());
  // For unit vectors the dot product is the cosine of the angle between them, so 0.9999 allows a
  // turn of about 0.8 degrees.
  EXPECT_TRUE(host::Dot(copy->Forward(), cellObject_->Forward()) > 0.9999f);
  EXPECT_TRUE(cell_->HasPrefab());
  EXPECT_EQ(cell_->_ownedIsland.Get(), copy);
  const game::Island* island = copy->GetComponent<game::Island>();
  ASSERT_NE(island, nullptr);
  EXPECT_EQ(island->CellObject(), cellObject_);

  // A second spawn only refreshes the held island.
  cell_->SpawnPrefab();
  cell_->ChangeIsland();
  EXPECT_EQ(Placed().size(), 1u);
  EXPECT_EQ(cell_->_ownedIsland.Get(), copy);
}

TEST_F(CellSpawn, ClearRemovesAtOnceAndTheNextSpawnPlacesAFreshCopy) {
  SetTemplates({islandTemplate_});
  w_.Start();
  cell_->SpawnPrefab();
  SceneObject* first = cell_->_ownedIsland.Get();
  ASSERT_NE(first, nullptr);

  cell_->Clear();
  EXPECT_FALSE(cell_->HasPrefab());
  EXPECT_TRUE(Placed().empty()) << "destroyed within the call";
  // Still set, but to an object that is gone.
  EXPECT_TRUE(cell_->_ownedIsland.IsSet());
  EXPECT_FALSE(cell_->_ownedIsland.Alive());
  cell_->ChangeIsland();  // nothing to refresh

  cell_->SpawnPrefab();
  ASSERT_EQ(Placed().size(), 1u);
  EXPECT_TRUE(cell_->_ownedIsland.Alive());
  EXPECT_NE(cell_->_ownedIsland.Get()->GetComponent<game::Island>(), nullptr);

  cell_->Clear();
  cell_->Clear();  // with nothing held only the flag is cleared
  EXPECT_FALSE(cell_->HasPrefab());
}

// The held copy itself blocks the next spawn, whether or not it has an Island component.
TEST_F(CellSpawn, CopyWithoutAnIslandIsHeldAndBlocksFurtherSpawns) {
  SetTemplates({plainTemplate_, islandTemplate_});
  w_.Start();
  cell_->SpawnPrefab();
  ASSERT_EQ(Placed().size(), 1u);
  EXPECT_TRUE(cell_->HasPrefab());
  EXPECT_EQ(Placed()[0]->GetComponent<game::Island>(), nullptr);
  cell_->SpawnPrefab();
  EXPECT_EQ(Placed().size(), 1u);
}

TEST_F(CellSpawn, TemplateIndexOutsideTheListStartsAgainAtTheFirst) {
  struct Case {
    std::vector<Ref<SceneObject>> list;
    int index;
    bool places;
    int indexAfter;
  };
  // With one template, the indexes 1, 7 and -2 all place entry 0 and store 0, while index 1 of two
  // is valid and stays 1. An empty list places nothing and leaves the index alone, so 3 stays 3. A
  // null entry places nothing either.
  const std::vector<Case> cases = {
      {{}, 0, false, 0},
      {{}, 3, false, 3},
      {{nullptr}, 0, false, 0},
      {{islandTemplate_}, 0, true, 0},
      {{islandTemplate_}, 1, true, 0},
      {{islandTemplate_}, 7, true, 0},
      {{islandTemplate_}, -2, true, 0},
      {{plainTemplate_, islandTemplate_}, 1, true, 1},
  };
  w_.Start();
  for (const Case& c : cases) {
    // Removes the copy of the row before, which would otherwise block this spawn and be counted by
    // Placed().
    cell_->Clear();
    SetTemplates(c.list);
    SpawnIndex() = c.index;
    cell_->SpawnPrefab();
    EXPECT_EQ(cell_->HasPrefab(), c.places) << "index " << c.index << " of " << c.list.size();
    EXPECT_EQ(Placed().size(), c.places ? 1u : 0u) << "index " << c.index << " of " << c.list.size();
    EXPECT_EQ(SpawnIndex(), c.indexAfter) << "index " << c.index << " of " << c.list.size();
  }
}

TEST_F(CellSpawn, PlacingLeavesTheClaimFlagAlone) {
  SetTemplates({islandTemplate_});
  w_.Start();
  // Starts from true, because a spawn or clear that reset the flag would not show if it were false
  // already.
  cell_->SetIsBusy(true);
  cell_->SpawnPrefab();
  EXPECT_TRUE(cell_->IsBusy());
  cell_->Clear();
  EXPECT_TRUE(cell_->IsBusy());
}

}  // namespace
