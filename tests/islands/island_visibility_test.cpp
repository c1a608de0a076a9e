// The first-frame set-up: price label, revealed or hidden, and the far-islands switch.
#include <gtest/gtest.h>

#include <string>

#include "tests/islands/island_fixture.h"

namespace {

using isltest::IslandWorld;
using isltest::TestIsland;
using isltest::kLeft;
using isltest::kRight;

// The first three flags shape the scene before the world starts; the last two are what must hold
// after its first frame. They are kept apart because an island can be not visible while its buy
// presentation still shows, as in FarKeptAsInTheScene.
struct SetupCase {
  const char* name;
  bool farIslandsInvisible;
  bool neighbourActive;  // an island on its left that is active from the scene
  bool contentShown;     // its own content shown in the scene while locked
  bool visible;
  bool buyShown;
};

class IslandSetup : public ::testing::TestWithParam<SetupCase> {};

TEST_P(IslandSetup, RevealsOrHidesAtTheFirstFrame) {
  const SetupCase& c = GetParam();
  IslandWorld iw;
  iw.SetFarIslandsInvisible(c.farIslandsInvisible);
  TestIsland& island = iw.Add("Island", 0, 0, 300, false);
  // A locked neighbour is added and linked too, so the cases differ in whether it is active, not
  // in whether a link exists.
  TestIsland& neighbour = iw.Add("Neighbour", -1, 0, 40, c.neighbourActive);
  iw.Link(island, kLeft, neighbour);
  // Set before the start, because the first frame reads it to decide between revealing and hiding.
  island.content->SetActive(c.contentShown);
  iw.StartWithMoney(0);

  EXPECT_FALSE(island.island->Activated());
  EXPECT_EQ(island.island->Visible(), c.visible);
  EXPECT_EQ(island.buy->ActiveSelf(), c.buyShown);
  EXPECT_EQ(island.island->CurrentCost(), 300);
  EXPECT_EQ(island.label->Text(), "300");
  // One side is linked here, yet the count is 4: it counts sides, not linked islands.
  EXPECT_EQ(island.island->NeighborsCount(), 4);
}

// An active neighbour or shown content reveals the island whatever the switch says. With neither,
// Visible stays false and the switch decides only whether the buy presentation is hidden.
INSTANTIATE_TEST_SUITE_P(
    FirstFrame, IslandSetup,
    ::testing::Values(SetupCase{"FarHidden", true, false, false, false, false},
                      SetupCase{"FarKeptAsInTheScene", false, false, false, false, true},
                      SetupCase{"NextToActiveWithSwitch", true, true, false, true, true},
                      SetupCase{"NextToActiveWithoutSwitch", false, true, false, true, true},
                      SetupCase{"ContentShownWithSwitch", true, false, true, true, true}),
    [](const ::testing::TestParamInfo<SetupCase>& info) { return std::string(info.param.name); });

TEST(IslandSetupMore, ActiveIslandIsVisibleAndNeverNotifies) {
  IslandWorld iw;
  iw.SetFarIslandsInvisible(true);
  TestIsland& active = iw.Add("Active", 0, 0, 10, true);
  TestIsland& next = iw.Add("Next", 1, 0, 10, false);
  TestIsland& beyond = iw.Add("Beyond", 2, 0, 10, false);
  iw.Link(active, kRight, next);
  iw.Link(next, kRight, beyond);
  iw.StartWithMoney(0);

  EXPECT_TRUE(active.island->Activated());
  EXPECT_TRUE(active.island->Visible());
  // The locked neighbour reveals itself in its own first frame; the one beyond stays hidden.
  EXPECT_TRUE(next.island->Visible());
  EXPECT_TRUE(next.buy->ActiveSelf());
  // Its one link leads to Next, which is visible but still locked, and a locked neighbour reveals
  // nothing.
  EXPECT_FALSE(beyond.island->Visible());
  EXPECT_FALSE(beyond.buy->ActiveSelf());
}

TEST(IslandSetupMore, HiddenIslandBecomesBuyableWhenItsNeighbourIsBought) {
  IslandWorld iw;
  iw.SetFarIslandsInvisible(true);
  TestIsland& active = iw.Add("Active", 0, 0, 10, true);
  TestIsland& next = iw.Add("Next", 1, 0, 1, false);
  TestIsland& beyond = iw.Add("Beyond", 2, 0, 10, false);
  iw.Link(active, kRight, next);
  iw.Link(next, kRight, beyond);
  iw.StartWithMoney(5);
  ASSERT_FALSE(beyond.buy->ActiveSelf());

  // The price is 1, so this single payment buys the island. No frame is stepped afterwards, so
  // Beyond must be revealed within the Pay call itself.
  next.island->Pay(1);
  ASSERT_TRUE(next.island->Activated());
  EXPECT_TRUE(beyond.island->Visible());
  EXPECT_TRUE(beyond.buy->ActiveSelf());
  EXPECT_FALSE(beyond.island->Activated());
}

TEST(IslandSetupMore, WithoutAPlayerControllerFarIslandsStayAsInTheScene) {
  IslandWorld iw;
  iw.SetFarIslandsInvisible(true);
  // Hidden before the start, so the switch set above has no effect and the result matches
  // FarKeptAsInTheScene.
  iw.player->Object().SetActive(false);
  TestIsland& far = iw.Add("Far", 5, 5, 10, false);
  iw.StartWithMoney(0);
  EXPECT_FALSE(far.island->Visible());
  EXPECT_TRUE(far.buy->ActiveSelf());
}

TEST(IslandSetupMore, IslandWithoutBuyPresentationCountsAsActive) {
  IslandWorld iw;
  TestIsland& t = iw.Add("Island", 0, 0, 10, false);
  // Cleared before the start, because the first frame settles the state: the island was added as
  // locked but comes up activated. Paying it then takes nothing, so the wallet keeps its 100.
  iw.w.Field<host::Ref<host::SceneObject>>(*t.island, "_buyWrapper") = nullptr;
  iw.StartWithMoney(100);
  EXPECT_TRUE(t.island->Activated());
  t.island->Pay(1);
  EXPECT_FLOAT_EQ(iw.wallet->CurrentMoney(), 100.0f);
}

}  // namespace
