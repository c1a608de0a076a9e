// Bought islands across a restart: the stored key restores the purchase at the first frame,
// reveals the neighbours and joins the ground, while a partly paid island asks only what was
// left to pay.
#include <gtest/gtest.h>

#include <string>

#include "flow/saved_keys.h"
#include "tests/islands/island_fixture.h"

namespace {

using isltest::IslandWorld;
using isltest::TestIsland;
using isltest::kLeft;
using isltest::kRight;
using isltest::kBottom;
using isltest::kTop;

// Start (active) - Bought - Beyond in a row, and Partly above Start.
struct Row {
  explicit Row(IslandWorld& iw) {
    iw.SetFarIslandsInvisible(true);
    start = &iw.Add("Start", 0, 0, 0, true);
    bought = &iw.Add("Bought", 1, 0, 5, false);
    beyond = &iw.Add("Beyond", 2, 0, 500, false);
    partly = &iw.Add("Partly", 0, 1, 1000, false);
    iw.Link(*start, kRight, *bought);
    iw.Link(*bought, kRight, *beyond);
    iw.Link(*start, kTop, *partly);
  }
  TestIsland* start;
  TestIsland* bought;
  TestIsland* beyond;
  TestIsland* partly;
};

TEST(IslandRestore, BoughtIslandComesBackAndAPartlyPaidOneAsksWhatWasLeft) {
  engine::MemoryStore saved;
  float moneyLeft = 0;
  int left = 0;
  {
    IslandWorld first;
    Row row(first);
    first.StartWithMoney(0);
    first.wallet->ModifyMoney(200);
    for (int i = 0; i < 100 && !row.bought->island->Activated(); ++i) {
      row.bought->island->Pay(1);
      first.w.Step(1.0f / 60.0f);
    }
    ASSERT_TRUE(row.bought->island->Activated());
    for (int i = 0; i < 5; ++i) {
      row.partly->island->Pay(1);
      first.w.Step(1.0f / 60.0f);
    }
    left = row.partly->island->CurrentCost();
    ASSERT_GT(left, 0);
    ASSERT_LT(left, 1000);
    // Each payment wrote what is left, and only that.
    const std::string remaining = game::saved_keys::RemainingCostKey(row.partly->root->Id());
    int writes = 0;
    for (const auto& write : first.w.Store().Writes()) writes += write.key == remaining ? 1 : 0;
    EXPECT_EQ(writes, 5);
    EXPECT_EQ(first.w.Store().ReadInt(remaining), left);
    EXPECT_FALSE(first.w.Store().Contains(game::saved_keys::IslandKey(row.partly->root->Id())));
    moneyLeft = first.wallet->CurrentMoney();
    ASSERT_LT(moneyLeft, 200.0f);
    for (const auto& [key, entry] : first.w.Store().Entries()) {
      if (entry.isFloat) saved.WriteFloat(key, entry.floatValue);
      else saved.WriteInt(key, entry.intValue);
    }
  }

  IslandWorld second;
  Row row(second);
  for (const auto& [key, entry] : saved.Entries()) {
    if (entry.isFloat) second.w.Store().WriteFloat(key, entry.floatValue);
    else second.w.Store().WriteInt(key, entry.intValue);
  }
  const std::string key = game::saved_keys::IslandKey(row.bought->root->Id());
  ASSERT_TRUE(second.w.Store().Contains(key)) << "the same island has the same id on every launch";
  second.w.Store().ClearWrites();
  second.w.Start();
  second.w.Step(1.0f / 60.0f);

  TestIsland& bought = *row.bought;
  EXPECT_TRUE(bought.island->Activated());
  EXPECT_TRUE(bought.island->Visible());
  EXPECT_FALSE(bought.buy->ActiveSelf());
  EXPECT_TRUE(bought.content->ActiveSelf());
  // The price label under the hidden buy presentation still reads the full price.
  EXPECT_EQ(bought.island->CurrentCost(), 5);
  EXPECT_EQ(bought.label->Text(), "5");
  // Its hidden neighbour is revealed, and its ground joined the start island's.
  EXPECT_TRUE(row.beyond->island->Visible());
  EXPECT_TRUE(row.beyond->buy->ActiveSelf());
  EXPECT_EQ(bought.zone->OwnerZone(), row.start->zone);
  EXPECT_FALSE(bought.sides[kLeft].border->ActiveSelf());
  EXPECT_FALSE(row.start->sides[kRight].border->ActiveSelf());
  // Restoring writes nothing.
  for (const auto& write : second.w.Store().Writes()) EXPECT_NE(write.key, key);

  EXPECT_FALSE(row.partly->island->Activated());
  EXPECT_EQ(row.partly->island->CurrentCost(), left);
  EXPECT_EQ(row.partly->label->Text(), std::to_string(left));
  // The money already paid stays spent.
  EXPECT_FLOAT_EQ(second.wallet->CurrentMoney(), moneyLeft);
}

// What a stored remaining cost does at start-up, for an island of price 1000.
struct RemainingCase {
  const char* name;
  bool stored;
  int remaining;
  bool bought;  // the island's own key is stored too
  int costAtStart;
};

class RemainingAtStart : public ::testing::TestWithParam<RemainingCase> {};

TEST_P(RemainingAtStart, SetsThePriceLeftToPay) {
  const RemainingCase& k = GetParam();
  IslandWorld iw;
  TestIsland& start = iw.Add("Start", 0, 0, 0, true);
  TestIsland& island = iw.Add("Island", 1, 0, 1000, false);
  iw.Link(start, isltest::kRight, island);
  if (k.stored) iw.w.Store().WriteInt(game::saved_keys::RemainingCostKey(island.root->Id()), k.remaining);
  if (k.bought) iw.w.Store().WriteInt(game::saved_keys::IslandKey(island.root->Id()), 1);
  iw.w.Store().ClearWrites();
  iw.StartWithMoney(0);

  EXPECT_EQ(island.island->Activated(), k.bought);
  EXPECT_EQ(island.island->CurrentCost(), k.costAtStart);
  EXPECT_EQ(island.label->Text(), std::to_string(k.costAtStart));
  EXPECT_TRUE(iw.w.Store().Writes().empty()) << "starting writes nothing";

  // Paying on from there: what is left goes down and is written again, and the island is
  // bought when it reaches 0, its key written once.
  if (k.bought) return;
  iw.wallet->SetCurrentMoney(static_cast<float>(k.costAtStart) + 100);
  for (int i = 0; i < 2000 && !island.island->Activated(); ++i) {
    island.island->Pay(1);
    iw.w.Step(1.0f / 60.0f);
  }
  ASSERT_TRUE(island.island->Activated());
  int keyWrites = 0;
  for (const auto& write : iw.w.Store().Writes())
    keyWrites += write.key == game::saved_keys::IslandKey(island.root->Id()) ? 1 : 0;
  EXPECT_EQ(keyWrites, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, RemainingAtStart,
    ::testing::Values(RemainingCase{"NoEntryAsksTheFullPrice", false, 0, false, 1000},
                      RemainingCase{"PartlyPaid", true, 380, false, 380},
                      RemainingCase{"OneLeft", true, 1, false, 1},
                      // Entries no payment of this price could have left are not believed.
                      RemainingCase{"MoreThanThePriceAsksThePrice", true, 5000, false, 1000},
                      RemainingCase{"NothingLeftAsksTheFullPrice", true, 0, false, 1000},
                      RemainingCase{"NegativeAsksTheFullPrice", true, -7, false, 1000},
                      // A bought island is restored as before: the full price under its
                      // hidden buy presentation.
                      RemainingCase{"BoughtIgnoresTheEntry", true, 380, true, 1000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IslandRestore, KeyOfAnotherIslandRestoresNothing) {
  IslandWorld iw;
  Row row(iw);
  iw.w.Store().WriteInt("123456789", 1);
  iw.StartWithMoney(0);
  EXPECT_FALSE(row.bought->island->Activated());
  EXPECT_FALSE(row.partly->island->Activated());
  EXPECT_FALSE(row.beyond->island->Activated());
}

// Bought in the order Below (under the start), then Corner (left of Below); restored in the
// scene's order, which puts Corner first. Every bought island must come back joined towards
// the start island, not fenced off.
TEST(IslandRestore, RestoreOrderDoesNotFenceOffBoughtIslands) {
  IslandWorld iw;
  TestIsland& corner = iw.Add("Corner", 0, 0, 30, false);
  TestIsland& below = iw.Add("Below", 1, 0, 30, false);
  TestIsland& start = iw.Add("Start", 1, 1, 0, true);
  TestIsland& side = iw.Add("Side", 0, 1, 30, false);
  iw.Link(start, kBottom, below);
  iw.Link(below, kLeft, corner);
  iw.Link(start, kLeft, side);
  iw.Link(side, kBottom, corner);
  iw.w.Store().WriteInt(game::saved_keys::IslandKey(corner.root->Id()), 1);
  iw.w.Store().WriteInt(game::saved_keys::IslandKey(below.root->Id()), 1);
  iw.StartWithMoney(0);

  ASSERT_TRUE(corner.island->Activated());
  ASSERT_TRUE(below.island->Activated());
  // Below joined the start island (not the corner, which was still cut off) ...
  EXPECT_EQ(below.zone->OwnerZone(), start.zone);
  EXPECT_FALSE(below.sides[kTop].border->ActiveSelf());
  EXPECT_FALSE(start.sides[kBottom].border->ActiveSelf());
  // ... and then the corner joined Below, so the ground is one and the way is open.
  EXPECT_EQ(corner.zone->OwnerZone(), start.zone);
  EXPECT_FALSE(corner.sides[kRight].border->ActiveSelf());
  EXPECT_FALSE(below.sides[kLeft].border->ActiveSelf());
  EXPECT_TRUE(corner.sides[kTop].border->ActiveSelf());
  EXPECT_FALSE(iw.w.Field<bool>(*corner.island, "_awaitingJoin"));
  // Start 2 + below 2 + corner 2, and two line pieces for each of the two joins.
  EXPECT_EQ(start.zone->PiecesList().size(), 10u);
  // The locked island between the corner and the start is buyable.
  EXPECT_TRUE(side.island->Visible());
  EXPECT_TRUE(side.buy->ActiveSelf());
}

TEST(IslandRestore, IslandWithNobodyToJoinWaitsUntilANeighbourIsBought) {
  IslandWorld iw;
  TestIsland& far = iw.Add("Far", 0, 0, 30, false);
  TestIsland& middle = iw.Add("Middle", 1, 0, 1, false);
  TestIsland& start = iw.Add("Start", 2, 0, 0, true);
  iw.Link(middle, kLeft, far);
  iw.Link(middle, kRight, start);
  // Far was stored as bought while Middle was not (a store from another layout).
  iw.w.Store().WriteInt(game::saved_keys::IslandKey(far.root->Id()), 1);
  iw.StartWithMoney(5);
  ASSERT_TRUE(far.island->Activated());
  EXPECT_TRUE(iw.w.Field<bool>(*far.island, "_awaitingJoin"));
  EXPECT_EQ(far.zone->OwnerZone(), nullptr);

  // Buying the middle island passes over the waiting one, though its side comes first, joins
  // the start island, and then lets Far join it.
  middle.island->Pay(1);
  ASSERT_TRUE(middle.island->Activated());
  EXPECT_EQ(middle.zone->OwnerZone(), start.zone);
  EXPECT_FALSE(middle.sides[kRight].border->ActiveSelf());
  EXPECT_FALSE(start.sides[kLeft].border->ActiveSelf());
  EXPECT_EQ(far.zone->OwnerZone(), start.zone);
  EXPECT_FALSE(far.sides[kRight].border->ActiveSelf());
  EXPECT_FALSE(middle.sides[kLeft].border->ActiveSelf());
  EXPECT_FALSE(iw.w.Field<bool>(*far.island, "_awaitingJoin"));
}

}  // namespace
