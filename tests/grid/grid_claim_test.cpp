// Claiming grid cells: by radius around an owner, given back by owner, and directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "engine/physics/physics_components.h"
#include "tests/support/test_world.h"
#include "world/cell.h"
#include "world/cell_grid.h"

namespace {

using host::Ref;
using host::SceneObject;
using host::Vec3;

// A row of 4 cells at x = 0, 2, 4, 6 (z = 0), each with a 1.8-wide box, so a sphere of
// radius 0.5 at x = 1 touches the cells at 0 and 2 and nothing else.
class GridClaims : public ::testing::Test {
 protected:
  void SetUp() override {
    grid_ = &MakeGrid("Grid", Vec3(0, 0, 0));
    w_.Start();
    ASSERT_EQ(grid_->CellObjectList().size(), 4u);
  }

  game::CellGrid& MakeGrid(const std::string& name, Vec3 origin) {
    SceneObject& prefab = w_.Create(name + "Cell", nullptr, true);
    w_.Add<game::Cell>(prefab);
    w_.Add<engine::BoxCollider>(prefab).size = Vec3(1.8f, 0.2f, 1.8f);
    SceneObject& gridObject = w_.Create(name);
    auto& grid = w_.Add<game::CellGrid>(gridObject);
    w_.Field<Ref<SceneObject>>(grid, "_cellPrefab") = &prefab;
    w_.Field<Vec3>(grid, "_startPoint") = origin;
    w_.Field<int>(grid, "_gridSizeX") = 4;
    w_.Field<int>(grid, "_gridSizeZ") = 1;
    w_.Field<float>(grid, "_gridCellStepX") = 2;
    w_.Field<float>(grid, "_gridCellStepZ") = 2;
    return grid;
  }

  SceneObject& Owner(Vec3 at) {
    SceneObject& o = w_.Create("Owner");
    o.SetPosition(at);
    return o;
  }
  SceneObject* CellObject(int i) const { return grid_->CellObjectList()[static_cast<size_t>(i)].Get(); }
  game::Cell* CellAt(int i) const { return CellObject(i)->GetComponent<game::Cell>(); }
  std::vector<SceneObject*> Free() const {
    std::vector<SceneObject*> out;
    for (const auto& r : grid_->FreeCellObjectList()) out.push_back(r.Get());
    return out;
  }
  std::vector<SceneObject*> OwnedBy(const SceneObject& owner) const {
    for (const auto& rec : grid_->CellOwnersList())
      if (rec.Owner.Get() == &owner) {
        std::vector<SceneObject*> out;
        for (const auto& r : rec.OwnedCells) out.push_back(r.Get());
        return out;
      }
    return {};
  }
  static std::set<SceneObject*> AsSet(const std::vector<SceneObject*>& v) { return {v.begin(), v.end()}; }

  TestWorld w_;
  game::CellGrid* grid_ = nullptr;
};

TEST_F(GridClaims, RadiusClaimTakesTheTouchedCellsAndKeepsThemShown) {
  SceneObject& owner = Owner(Vec3(1, 0, 0));
  grid_->OccupyPlace(&owner, 0.5f);

  EXPECT_EQ(AsSet(OwnedBy(owner)), (std::set<SceneObject*>{CellObject(0), CellObject(1)}));
  EXPECT_EQ(Free(), (std::vector<SceneObject*>{CellObject(2), CellObject(3)}));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(CellAt(i)->IsBusy(), i < 2) << "cell " << i;
    EXPECT_TRUE(CellObject(i)->ActiveSelf()) << "cell " << i;
  }
  ASSERT_EQ(grid_->CellOwnersList().size(), 1u);
}

TEST_F(GridClaims, OverlappingClaimsGetOnlyWhatIsLeft) {
  SceneObject& first = Owner(Vec3(1, 0, 0));
  SceneObject& second = Owner(Vec3(3, 0, 0));
  grid_->OccupyPlace(&first, 0.5f);
  grid_->OccupyPlace(&second, 0.5f);
  EXPECT_EQ(AsSet(OwnedBy(first)), (std::set<SceneObject*>{CellObject(0), CellObject(1)}));
  EXPECT_EQ(OwnedBy(second), (std::vector<SceneObject*>{CellObject(2)}));
  EXPECT_EQ(Free(), (std::vector<SceneObject*>{CellObject(3)}));

  // A claim that finds nothing free still leaves its (empty) record.
  SceneObject& third = Owner(Vec3(2, 0, 0));
  grid_->OccupyPlace(&third, 0.5f);
  EXPECT_EQ(grid_->CellOwnersList().size(), 3u);
  EXPECT_TRUE(OwnedBy(third).empty());
}

TEST_F(GridClaims, ReleaseShowsTheCellsAndListsThemLastInClaimOrder) {
  SceneObject& owner = Owner(Vec3(1, 0, 0));
  grid_->OccupyPlace(&owner, 0.5f);
  const std::vector<SceneObject*> claimed = OwnedBy(owner);
  grid_->OccupyCells({CellObject(0)});  // hidden while held
  ASSERT_FALSE(CellObject(0)->ActiveSelf());

  grid_->ReleasePlace(&owner);
  std::vector<SceneObject*> expected = {CellObject(2), CellObject(3)};
  expected.insert(expected.end(), claimed.begin(), claimed.end());
  EXPECT_EQ(Free(), expected);
  EXPECT_TRUE(CellObject(0)->ActiveSelf());
  EXPECT_TRUE(grid_->CellOwnersList().empty());
  // Released cells are not busy any more, so a later claim by radius can take them again.
  EXPECT_FALSE(CellAt(0)->IsBusy());
  EXPECT_FALSE(CellAt(1)->IsBusy());
  SceneObject& next = Owner(Vec3(1, 0, 0));
  grid_->OccupyPlace(&next, 0.5f);
  EXPECT_EQ(AsSet(OwnedBy(next)), (std::set<SceneObject*>{CellObject(0), CellObject(1)}));
}

TEST_F(GridClaims, ReleaseOfAnUnknownOwnerChangesNothing) {
  SceneObject& owner = Owner(Vec3(1, 0, 0));
  SceneObject& stranger = Owner(Vec3(5, 0, 0));
  grid_->OccupyPlace(&owner, 0.5f);
  const auto before = Free();
  grid_->ReleasePlace(&stranger);
  grid_->ReleasePlace(nullptr);
  EXPECT_EQ(Free(), before);
  EXPECT_EQ(grid_->CellOwnersList().size(), 1u);
}

TEST_F(GridClaims, ReleaseGivesBackOnlyTheFirstRecordOfAnOwner) {
  SceneObject& owner = Owner(Vec3(1, 0, 0));
  grid_->OccupyPlace(&owner, 0.5f);
  owner.SetPosition(Vec3(5, 0, 0));
  grid_->OccupyPlace(&owner, 0.5f);
  ASSERT_EQ(grid_->CellOwnersList().size(), 2u);
  EXPECT_TRUE(Free().empty());

  grid_->ReleasePlace(&owner);
  EXPECT_EQ(AsSet(Free()), (std::set<SceneObject*>{CellObject(0), CellObject(1)}));
  grid_->ReleasePlace(&owner);
  EXPECT_EQ(Free().size(), 4u);
}

TEST_F(GridClaims, DirectClaimHidesAndMarksBusyWithoutARecord) {
  grid_->OccupyCells({CellObject(1), CellObject(3)});
  EXPECT_FALSE(CellObject(1)->ActiveSelf());
  EXPECT_FALSE(CellObject(3)->ActiveSelf());
  EXPECT_TRUE(CellAt(1)->IsBusy());
  EXPECT_TRUE(CellAt(3)->IsBusy());
  EXPECT_EQ(Free(), (std::vector<SceneObject*>{CellObject(0), CellObject(2)}));
  EXPECT_TRUE(grid_->CellOwnersList().empty());

  // Again on a cell no longer listed free: nothing else happens.
  grid_->OccupyCells({CellObject(1), nullptr});
  EXPECT_EQ(Free().size(), 2u);

  // A hidden cell is out of the physics scene, so a radius claim does not see it.
  SceneObject& owner = Owner(Vec3(3, 0, 0));
  grid_->OccupyPlace(&owner, 0.5f);
  EXPECT_EQ(OwnedBy(owner), (std::vector<SceneObject*>{CellObject(2)}));
}

TEST_F(GridClaims, CellsOfAnotherGridAndPlainCollidersAreIgnored) {
  // A second grid whose cells overlap this grid's, and a plain collider beside them.
  TestWorld& w = w_;
  SceneObject& rock = w.Create("Rock");
  rock.SetPosition(Vec3(6, 0, 1));
  w.Add<engine::BoxCollider>(rock);
  game::CellGrid& other = MakeGrid("Other", Vec3(0, 0, 0.5f));
  other.CreateSpawnGrid();  // added after the start: built once its fields are set
  ASSERT_EQ(other.CellObjectList().size(), 4u);

  SceneObject& owner = Owner(Vec3(6, 0, 0.25f));
  grid_->OccupyPlace(&owner, 0.5f);
  EXPECT_EQ(OwnedBy(owner), (std::vector<SceneObject*>{CellObject(3)}));
  EXPECT_EQ(other.FreeCellObjectList().size(), 4u);
  for (const auto& r : other.CellObjectList()) EXPECT_FALSE(r->GetComponent<game::Cell>()->IsBusy());
}

}  // namespace
