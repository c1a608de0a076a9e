// What a purchase does: reveal the locked neighbours, join the ground to the first active
// neighbour's zone with the border opened on both sides, and skip what is absent.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "flow/saved_keys.h"
#include "tests/islands/island_fixture.h"

namespace {

using isltest::IslandWorld;
using isltest::Side;
using isltest::TestIsland;
using isltest::kBottom;
using isltest::kLeft;
using isltest::kRight;
using isltest::kTop;

// The rows follow the values of Side, so one index picks the grid step, the neighbour and the
// centre's own side. Reordering them would link islands across the wrong border.
constexpr int kGrid[4][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};  // left, right, top, bottom

bool SideOpen(const isltest::SideObjects& s) {
  return !s.border->ActiveSelf() && s.line->ActiveSelf() && !s.extra->ActiveSelf();
}
// Not the plain negation of SideOpen: a side with only some of its three objects switched
// satisfies neither check, so a half-opened border fails the tests whichever state they expect.
bool SideClosed(const isltest::SideObjects& s) {
  return s.border->ActiveSelf() && !s.line->ActiveSelf() && s.extra->ActiveSelf();
}

// A locked island of cost 1 at the centre and one island on each side, active or locked.
struct Cross {
  // Needs four entries in activeSides, since the index is not checked. The centre costs 1, so a
  // single Pay(1) buys it, while the neighbours at 50 change only through that purchase.
  explicit Cross(std::vector<bool> activeSides) {
    centre = &iw.Add("Centre", 0, 0, 1, false);
    static const char* names[] = {"Left", "Right", "Top", "Bottom"};
    for (int s = 0; s < 4; ++s) {
      side[s] = &iw.Add(names[s], kGrid[s][0], kGrid[s][1], 50, activeSides[static_cast<size_t>(s)]);
      iw.Link(*centre, static_cast<Side>(s), *side[s]);
    }
  }
  // Declared before the pointers, which refer to islands that this world hands out.
  IslandWorld iw;
  TestIsland* centre = nullptr;
  TestIsland* side[4] = {};
};

// An empty joined means that no neighbour can take the ground, so the centre keeps its own zone.
struct JoinCase {
  const char* name;
  std::vector<bool> active;  // left, right, top, bottom
  std::optional<Side> joined;
};

class IslandJoin : public ::testing::TestWithParam<JoinCase> {};

TEST_P(IslandJoin, JoinsOnlyTheFirstActiveNeighbourInSideOrder) {
  const JoinCase& c = GetParam();
  Cross x(c.active);
  x.iw.StartWithMoney(10);
  TestIsland& centre = *x.centre;
  // Copied before the purchase, so the expected order below cannot be affected by the join.
  const std::vector<game::Piece*> ownPieces = centre.pieces;

  centre.island->Pay(1);

  ASSERT_TRUE(centre.island->Activated());
  EXPECT_TRUE(centre.island->Visible());
  EXPECT_FALSE(centre.buy->ActiveSelf());
  EXPECT_TRUE(centre.content->ActiveSelf());
  EXPECT_TRUE(x.iw.w.Store().Contains(game::saved_keys::IslandKey(centre.root->Id())));

  for (int s = 0; s < 4; ++s) {
    const bool joinedHere = c.joined && *c.joined == s;
    const TestIsland& n = *x.side[s];
    const isltest::SideObjects& mine = centre.sides[static_cast<size_t>(s)];
    // The border between two islands has a record on each of them: the centre's left side meets
    // the left neighbour's right side, hence Opposite.
    const isltest::SideObjects& theirs = n.sides[static_cast<size_t>(isltest::Opposite(static_cast<Side>(s)))];
    EXPECT_EQ(SideOpen(mine), joinedHere) << "side " << s;
    EXPECT_EQ(SideOpen(theirs), joinedHere) << "side " << s;
    if (!joinedHere) {
      EXPECT_TRUE(SideClosed(mine)) << "side " << s;
      EXPECT_TRUE(SideClosed(theirs)) << "side " << s;
      // An active neighbour that was not chosen must keep its own working zone with its two
      // pieces. In the case All this covers right, top and bottom.
      if (n.island->Activated()) {
        EXPECT_TRUE(n.zone->Enabled()) << "side " << s;
        EXPECT_EQ(n.zone->PiecesList().size(), 2u) << "side " << s;
      }
    }
    // Locked neighbours are revealed as buyable.
    if (!n.island->Activated()) {
      EXPECT_TRUE(n.island->Visible()) << "side " << s;
      EXPECT_TRUE(n.buy->ActiveSelf()) << "side " << s;
    }
  }

  // With nobody to join, the purchase leaves the zone enabled, without an owner and with its two
  // pieces. The checks below need a receiver, so the test ends here.
  if (!c.joined) {
    EXPECT_TRUE(centre.zone->Enabled());
    EXPECT_EQ(centre.zone->OwnerZone(), nullptr);
    EXPECT_EQ(centre.zone->PiecesList().size(), 2u);
    return;
  }
  const TestIsland& n = *x.side[*c.joined];
  game::DigZone* receiver = n.zone;
  // The receiver's own pieces, then this island's, then the line pieces of both sides.
  std::vector<game::Piece*> expected = n.pieces;
  // The comparison is by order as well as content: for RightAndTop it is right's two pieces, the
  // centre's two, the centre's right line piece, then right's left line piece, six in all.
  expected.insert(expected.end(), ownPieces.begin(), ownPieces.end());
  expected.push_back(centre.sides[static_cast<size_t>(*c.joined)].linePiece);
  expected.push_back(n.sides[static_cast<size_t>(isltest::Opposite(*c.joined))].linePiece);
  std::vector<game::Piece*> got;
  for (const auto& r : receiver->PiecesList()) got.push_back(r.Get());
  EXPECT_EQ(got, expected);
  EXPECT_EQ(receiver->PiecesLeft(), 6);
  // Being in the receiver's list is not enough; each piece must also name the receiver as its
  // owner, the moved ones and the line pieces included.
  for (game::Piece* p : expected) EXPECT_EQ(p->Owner(), receiver);

  // The zone that gave its ground away is switched off and emptied, and keeps a link to the
  // receiver. Later joins depend on that link to find where the pieces went.
  EXPECT_FALSE(centre.zone->Enabled());
  EXPECT_EQ(centre.zone->OwnerZone(), receiver);
  EXPECT_TRUE(centre.zone->PiecesList().empty());
  EXPECT_EQ(centre.zone->PiecesLeft(), 0);
}

// Each pair leaves out the sides that come earlier in the order, so every side gets to be the
// first active one. The names become part of the test names and must stay unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    SideOrder, IslandJoin,
    ::testing::Values(JoinCase{"LeftAndRight", {true, true, false, false}, kLeft},
                      JoinCase{"RightAndTop", {false, true, true, false}, kRight},
                      JoinCase{"TopAndBottom", {false, false, true, true}, kTop},
                      JoinCase{"BottomOnly", {false, false, false, true}, kBottom},
                      JoinCase{"All", {true, true, true, true}, kLeft},
                      JoinCase{"None", {false, false, false, false}, std::nullopt}),
    [](const ::testing::TestParamInfo<JoinCase>& info) { return std::string(info.param.name); });

TEST(IslandActivation, AlreadyVisibleNeighboursAreLeftAlone) {
  IslandWorld iw;
  TestIsland& centre = iw.Add("Centre", 0, 0, 1, false);
  TestIsland& right = iw.Add("Right", 1, 0, 50, false);
  TestIsland& top = iw.Add("Top", 0, 1, 50, false);
  iw.Link(centre, kRight, right);
  iw.Link(centre, kTop, top);
  iw.StartWithMoney(10);
  // Marked revealed while its buy presentation is off: a reveal would switch it on.
  right.island->SetVisible(true);
  // Both presentations are switched off, but only right is marked visible. After the purchase
  // right's must still be off and top's on, which shows that the flag decides whether a reveal
  // does anything.
  right.buy->SetActive(false);
  top.buy->SetActive(false);

  centre.island->Pay(1);
  ASSERT_TRUE(centre.island->Activated());
  EXPECT_FALSE(right.buy->ActiveSelf());
  EXPECT_TRUE(top.island->Visible());
  EXPECT_TRUE(top.buy->ActiveSelf());
}

TEST(IslandActivation, ActiveNeighbourGetsOnlyTheFlagWhenRevealed) {
  IslandWorld iw;
  TestIsland& island = iw.Add("Island", 0, 0, 1, true);
  iw.StartWithMoney(0);
  // Clears the flag first, so that MakeVisible has something to change. An island already owned
  // must not offer itself for sale again, so its buy object stays off.
  island.island->SetVisible(false);
  island.island->MakeVisible();
  EXPECT_TRUE(island.island->Visible());
  EXPECT_FALSE(island.buy->ActiveSelf());
}

// Left is still the linked active neighbour, but its zone is empty and owned by far's. The join
// has to follow the owner to far, or the pieces would land in a zone that no longer holds ground.
TEST(IslandActivation, PiecesGoToTheZoneThatFinallyHoldsThem) {
  IslandWorld iw;
  TestIsland& centre = iw.Add("Centre", 0, 0, 1, false);
  TestIsland& left = iw.Add("Left", -1, 0, 50, true);
  TestIsland& far = iw.Add("Far", -2, 0, 50, true);
  iw.Link(centre, kLeft, left);
  iw.StartWithMoney(10);
  // The left island's ground was joined to the far island's earlier.
  left.zone->GivePiecesAway(far.zone);
  ASSERT_EQ(left.zone->OwnerZone(), far.zone);

  centre.island->Pay(1);
  EXPECT_EQ(centre.zone->OwnerZone(), far.zone);
  // Far's 2, left's 2, centre's 2 and the two line pieces.
  EXPECT_EQ(far.zone->PiecesList().size(), 8u);
  EXPECT_EQ(far.zone->PiecesLeft(), 8);
  EXPECT_TRUE(left.zone->PiecesList().empty());
  // The border that opens is still the one between centre and left, although the pieces went on to
  // far.
  EXPECT_TRUE(SideOpen(centre.sides[kLeft]));
  EXPECT_TRUE(SideOpen(left.sides[kRight]));
}

TEST(IslandActivation, InactiveOwnZoneSkipsTheJoinButNotThePurchase) {
  IslandWorld iw;
  TestIsland& centre = iw.Add("Centre", 0, 0, 1, false);
  TestIsland& left = iw.Add("Left", -1, 0, 50, true);
  iw.Link(centre, kLeft, left);
  // Switched off before the start. The purchase must still be recorded in the store, while both
  // sides of the border stay closed and left keeps just its own two pieces.
  centre.zoneObject->SetActive(false);
  iw.StartWithMoney(10);

  centre.island->Pay(1);
  EXPECT_TRUE(centre.island->Activated());
  EXPECT_TRUE(iw.w.Store().Contains(game::saved_keys::IslandKey(centre.root->Id())));
  EXPECT_TRUE(SideClosed(centre.sides[kLeft]));
  EXPECT_TRUE(SideClosed(left.sides[kRight]));
  EXPECT_EQ(left.zone->PiecesList().size(), 2u);
  EXPECT_EQ(centre.zone->OwnerZone(), nullptr);
}

// Left and right come before top in side order, and each is unusable in its own way, so the join
// must pass over both and settle on top.
TEST(IslandActivation, SkipsNeighboursWithoutALiveActiveZone) {
  IslandWorld iw;
  TestIsland& centre = iw.Add("Centre", 0, 0, 1, false);
  TestIsland& left = iw.Add("Left", -1, 0, 50, true);
  TestIsland& right = iw.Add("Right", 1, 0, 50, true);
  TestIsland& top = iw.Add("Top", 0, 1, 50, true);
  iw.Link(centre, kLeft, left);
  iw.Link(centre, kRight, right);
  iw.Link(centre, kTop, top);
  left.zoneObject->SetActive(false);  // active island, but its ground is switched off
  iw.StartWithMoney(10);
  // Done after the start, so the centre holds a reference to an island that has since gone and
  // must not use it.
  host::scene::DestroyImmediate(*right.root);  // still remembered by the centre

  centre.island->Pay(1);
  EXPECT_TRUE(centre.island->Activated());
  EXPECT_EQ(centre.zone->OwnerZone(), top.zone);
  EXPECT_TRUE(SideOpen(centre.sides[kTop]));
  EXPECT_TRUE(SideOpen(top.sides[kBottom]));
  EXPECT_TRUE(SideClosed(centre.sides[kLeft]));
  EXPECT_TRUE(SideClosed(centre.sides[kRight]));
}

TEST(IslandActivation, JoiningAgainAddsNothingTwice) {
  IslandWorld iw;
  TestIsland& centre = iw.Add("Centre", 0, 0, 1, false);
  TestIsland& left = iw.Add("Left", -1, 0, 50, true);
  iw.Link(centre, kLeft, left);
  iw.StartWithMoney(10);
  centre.island->Pay(1);
  ASSERT_EQ(left.zone->PiecesList().size(), 6u);
  // The purchase has already made this join once. Repeating it must leave the count at six: two
  // pieces from each island and two line pieces.
  centre.island->GivePiecesAway();
  EXPECT_EQ(left.zone->PiecesList().size(), 6u);
  EXPECT_EQ(left.zone->PiecesLeft(), 6);
}

TEST(IslandActivation, SideWithoutBorderObjectsStillJoins) {
  IslandWorld iw;
  TestIsland& centre = iw.Add("Centre", 0, 0, 1, false);
  TestIsland& left = iw.Add("Left", -1, 0, 50, true);
  iw.Link(centre, kLeft, left);
  // A reference to the island's own record, so clearing the fields changes what the join will
  // find. They are cleared before the world starts.
  game::Island::SideData& mine = centre.SideRecord(iw.w, kLeft);
  mine.BorderObject = nullptr;
  mine.LineWrapper = nullptr;
  mine.ExtraSideBorder = nullptr;
  iw.StartWithMoney(10);
  centre.island->Pay(1);
  // Two of each island's own, and only the neighbour's line piece.
  EXPECT_EQ(left.zone->PiecesList().size(), 5u);
  // Missing objects on the centre's side must not stop the neighbour's side from opening.
  EXPECT_TRUE(SideOpen(left.sides[kRight]));
}

}  // namespace
