// Dig zones: taking ownership and counting at the first frame, refilling the count and
// restoring all pieces after the delay, never restoring with no delay, and handing pieces
// over to another zone in order, with their owners and the chain of owner zones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "piece_world.h"

namespace digtest {
namespace {

using game::DigZone;
using game::Piece;

// Strikes every piece of the list to completion.
void DigOut(const std::vector<Piece*>& pieces) {
  for (Piece* p : pieces) p->SetShift(100);
}

TEST(DigZoneStart, OwnsAndCountsItsPiecesAtTheFirstFrame) {
  PieceWorld pw;
  Piece& a = pw.MakePiece("A", {0, 0, 0});
  Piece& b = pw.MakePiece("B", {1, 0, 0});
  DigZone& zone = pw.MakeZone("Zone", {&a, &b}, 2.0f);
  pw.w.Start();
  EXPECT_EQ(a.Owner(), nullptr);
  pw.w.Step();
  EXPECT_EQ(a.Owner(), &zone);
  EXPECT_EQ(b.Owner(), &zone);
  EXPECT_EQ(zone.PiecesLeft(), 2);
}

TEST(DigZoneRestore, AllPiecesComeBackTogetherAfterTheDelay) {
  PieceWorld pw;
  Piece& a = pw.MakePiece("A", {0, 0, 0}, {2, 1.0f, 50.0f, 10.0f});
  Piece& b = pw.MakePiece("B", {1, 0, 0}, {2, 1.0f, 50.0f, 10.0f});
  Piece& c = pw.MakePiece("C", {2, 0, 0}, {2, 1.0f, 50.0f, 10.0f});
  DigZone& zone = pw.MakeZone("Zone", {&a, &b, &c}, 2.0f);
  pw.w.Start();
  pw.w.Step(0.1f);
  DigOut({&a, &b});
  EXPECT_EQ(zone.PiecesLeft(), 1);
  c.SetShift(100);
  EXPECT_EQ(zone.PiecesLeft(), 0);

  pw.w.Step(0.1f);
  EXPECT_EQ(zone.PiecesLeft(), 3) << "the count is refilled at once";
  EXPECT_TRUE(a.Completed() && b.Completed() && c.Completed()) << "the pieces wait for the delay";

  // 0.1 s of the delay was spent in the frame that saw the zone dug out.
  pw.w.Step(0.1f, 18);  // 1.9 s in all
  EXPECT_TRUE(a.Completed() && b.Completed() && c.Completed());
  EXPECT_EQ(zone.PiecesLeft(), 3);
  pw.w.Step(0.1f, 2);  // 2.1 s
  EXPECT_FALSE(a.Completed() || b.Completed() || c.Completed());
  pw.w.Step(0.1f, 5);
  for (Piece* p : {&a, &b, &c}) EXPECT_NEAR(p->Object().Position().y, 0.0f, 1e-6f) << p->Object().Name();

  // Dug again, the count goes down as usual and a second restore follows.
  a.SetShift(100);
  EXPECT_EQ(zone.PiecesLeft(), 2);
  DigOut({&b, &c});
  pw.w.Step(0.1f, 25);
  EXPECT_FALSE(a.Completed() || b.Completed() || c.Completed());
}

class DigZoneNoRefill : public ::testing::TestWithParam<float> {};

TEST_P(DigZoneNoRefill, ZeroOrNegativeDelayNeverRestores) {
  PieceWorld pw;
  Piece& a = pw.MakePiece("A", {0, 0, 0});
  Piece& b = pw.MakePiece("B", {1, 0, 0});
  DigZone& zone = pw.MakeZone("Zone", {&a, &b}, GetParam());
  pw.w.Start();
  pw.w.Step();
  DigOut({&a, &b});
  pw.w.Step(0.5f, 40);
  EXPECT_TRUE(a.Completed());
  EXPECT_TRUE(b.Completed());
  EXPECT_EQ(zone.PiecesLeft(), 2) << "the count stands at the full number";
  EXPECT_NEAR(a.Object().Position().y, -1.0f, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Delays, DigZoneNoRefill, ::testing::Values(0.0f, -1.0f));

TEST(DigZoneRestore, EmptyZoneRestoresNothingAndKeepsRunning) {
  PieceWorld pw;
  DigZone& zone = pw.MakeZone("Empty", {}, 0.5f);
  pw.w.Start();
  pw.w.Step(0.2f, 20);
  EXPECT_EQ(zone.PiecesLeft(), 0);
  EXPECT_TRUE(zone.Enabled());
}

TEST(DigZoneRestore, PiecesHandedInDuringTheWaitAreDugAndRestoredToo) {
  PieceWorld pw;
  Piece& a = pw.MakePiece("A", {0, 0, 0});
  DigZone& zone = pw.MakeZone("Zone", {&a}, 1.0f);
  Piece& late = pw.MakePiece("Late", {3, 0, 0});
  pw.w.Start();
  pw.w.Step(0.1f);
  a.SetShift(100);
  pw.w.Step(0.1f);  // waiting, count back at 1
  ASSERT_EQ(zone.PiecesLeft(), 1);

  zone.AddPieces({&late});
  EXPECT_EQ(zone.PiecesLeft(), 2);
  EXPECT_EQ(late.Owner(), &zone);
  a.SetShift(100);  // completed and waiting: changes nothing
  EXPECT_EQ(zone.PiecesLeft(), 2);
  late.SetShift(100);
  EXPECT_EQ(zone.PiecesLeft(), 1);

  pw.w.Step(0.1f, 10);
  EXPECT_FALSE(a.Completed());
  EXPECT_FALSE(late.Completed());
}

TEST(DigZoneAddPieces, AppendsCountsAndOwns) {
  PieceWorld pw;
  Piece& a = pw.MakePiece("A", {0, 0, 0});
  Piece& b = pw.MakePiece("B", {1, 0, 0});
  Piece& c = pw.MakePiece("C", {2, 0, 0});
  DigZone& zone = pw.MakeZone("Zone", {&a}, 1.0f);
  pw.w.Start();
  pw.w.Step();

  zone.AddPieces({});
  EXPECT_EQ(pw.Pieces(zone), (std::vector<std::string>{"A"}));
  EXPECT_EQ(zone.PiecesLeft(), 1);

  std::vector<Piece*> handed{&c, &b};
  zone.AddPieces(handed);
  handed.clear();  // the zone keeps its own copy
  EXPECT_EQ(pw.Pieces(zone), (std::vector<std::string>{"A", "C", "B"}));
  EXPECT_EQ(zone.PiecesLeft(), 3);
  EXPECT_EQ(b.Owner(), &zone);
  EXPECT_EQ(c.Owner(), &zone);
}

TEST(DigZoneHandOver, PiecesMoveInOrderWithTheirOwnersAndTheGiverRetires) {
  PieceWorld pw;
  Piece& a1 = pw.MakePiece("A1", {0, 0, 0});
  Piece& a2 = pw.MakePiece("A2", {1, 0, 0});
  Piece& b1 = pw.MakePiece("B1", {5, 0, 0});
  DigZone& giver = pw.MakeZone("ZoneA", {&a1, &a2}, 1.0f);
  DigZone& lucker = pw.MakeZone("ZoneB", {&b1}, 1.0f);
  pw.w.Start();
  pw.w.Step();
  a1.SetShift(100);  // a completed piece counts as left once handed in
  ASSERT_EQ(giver.PiecesLeft(), 1);
  const size_t lines = pw.w.LogLines().size();

  giver.GivePiecesAway(&lucker);
  ASSERT_EQ(pw.w.LogLines().size(), lines + 1);
  EXPECT_EQ(pw.w.LogLines().back(), "ZoneB (DigZone)");
  EXPECT_EQ(pw.Pieces(lucker), (std::vector<std::string>{"B1", "A1", "A2"}));
  EXPECT_EQ(lucker.PiecesLeft(), 3);
  EXPECT_EQ(a1.Owner(), &lucker);
  EXPECT_EQ(a2.Owner(), &lucker);
  EXPECT_EQ(b1.Owner(), &lucker);
  EXPECT_TRUE(giver.PiecesList().empty());
  EXPECT_EQ(giver.PiecesLeft(), 0);
  EXPECT_FALSE(giver.Enabled());
  EXPECT_EQ(giver.OwnerZone(), &lucker);
  EXPECT_EQ(lucker.OwnerZone(), nullptr);

  // The retired zone no longer counts: it never refills its own (empty) count.
  pw.w.Step(0.1f, 20);
  EXPECT_EQ(giver.PiecesLeft(), 0);
  // The receiver counts the handed pieces' completions.
  a2.SetShift(100);
  EXPECT_EQ(lucker.PiecesLeft(), 2);
}

TEST(DigZoneHandOver, OwnerZonePointsAtTheZoneThatFinallyHoldsThePieces) {
  PieceWorld pw;
  Piece& a = pw.MakePiece("A", {0, 0, 0});
  Piece& b = pw.MakePiece("B", {1, 0, 0});
  Piece& c = pw.MakePiece("C", {2, 0, 0});
  DigZone& za = pw.MakeZone("ZoneA", {&a}, 1.0f);
  DigZone& zb = pw.MakeZone("ZoneB", {&b}, 1.0f);
  DigZone& zc = pw.MakeZone("ZoneC", {&c}, 1.0f);
  pw.w.Start();
  pw.w.Step();

  za.GivePiecesAway(&zb);
  ASSERT_EQ(za.OwnerZone(), &zb);
  // ZoneA has been absorbed; a zone handing its pieces to it points past it at ZoneB.
  zc.GivePiecesAway(&za);
  EXPECT_EQ(zc.OwnerZone(), &zb);
  EXPECT_EQ(pw.Pieces(za), (std::vector<std::string>{"C"}));
  EXPECT_EQ(c.Owner(), &za);
  EXPECT_EQ(pw.w.LogLines().back(), "ZoneA (DigZone)");
}

TEST(DigZoneHandOver, OwnerZoneThatWasDestroyedIsNotFollowed) {
  PieceWorld pw;
  Piece& a = pw.MakePiece("A", {0, 0, 0});
  Piece& b = pw.MakePiece("B", {1, 0, 0});
  DigZone& za = pw.MakeZone("ZoneA", {&a}, 1.0f);
  DigZone& zb = pw.MakeZone("ZoneB", {&b}, 1.0f);
  host::SceneObject& gone = pw.w.Create("Gone");
  DigZone& zgone = pw.w.Add<DigZone>(gone);
  pw.w.Start();
  pw.w.Step();
  zb.SetOwnerZone(&zgone);
  host::scene::DestroyImmediate(gone);
  za.GivePiecesAway(&zb);
  EXPECT_EQ(za.OwnerZone(), &zb);
}

TEST(DigZoneHandOver, GivingToItselfOrToNobodyKeepsThePieces) {
  PieceWorld pw;
  Piece& a = pw.MakePiece("A", {0, 0, 0});
  DigZone& zone = pw.MakeZone("Zone", {&a}, 1.0f);
  pw.w.Start();
  pw.w.Step();
  zone.GivePiecesAway(&zone);
  zone.GivePiecesAway(nullptr);
  EXPECT_EQ(pw.Pieces(zone), (std::vector<std::string>{"A"}));
  EXPECT_EQ(zone.PiecesLeft(), 1);
  EXPECT_TRUE(zone.Enabled());
  EXPECT_EQ(zone.OwnerZone(), nullptr);
  EXPECT_EQ(a.Owner(), &zone);
}

TEST(DigZoneHandOver, ZoneRetiredBeforeItsFirstFrameNeverGetsIt) {
  PieceWorld pw;
  Piece& a = pw.MakePiece("A", {0, 0, 0});
  Piece& b = pw.MakePiece("B", {1, 0, 0});
  DigZone& za = pw.MakeZone("ZoneA", {&a}, 1.0f);
  DigZone& zb = pw.MakeZone("ZoneB", {&b}, 1.0f);
  pw.w.Start();
  za.GivePiecesAway(&zb);  // before any frame
  pw.w.Step();
  EXPECT_EQ(za.PiecesLeft(), 0);
  EXPECT_EQ(a.Owner(), &zb);
  // ZoneB's own first frame then counts its list, which already holds both.
  EXPECT_EQ(zb.PiecesLeft(), 2);
}

}  // namespace
}  // namespace digtest
