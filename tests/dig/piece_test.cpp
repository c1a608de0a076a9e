// Pieces: how strikes sink them, when they throw pickups and how many, completion and the
// zone's count, the dig effect, gliding, restoring, and data that would otherwise divide by
// zero or never end.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "digger/dig.h"
#include "piece_world.h"

namespace digtest {
namespace {

using game::DigZone;
using game::Piece;

struct ThrowCase {
  const char* name;
  PieceSetup setup;
  int power;
  std::vector<int> thrownPerStrike;  // one entry per strike
  int completingStrike;              // 1-based; 0 when none of the strikes completes it
  // The expected log, in order. Each line holds the depth banked when the strike draws on it, then
  // the pickup interval.
  std::vector<std::string> logLines;
};

// A strike adds the depth it sinks to a bank. If the bank holds n whole intervals, n of at least
// 1, it logs a line, throws n - 1 pickups and spends a single interval, so what is left over makes
// later strikes throw more.
class PickupBursts : public ::testing::TestWithParam<ThrowCase> {};

TEST_P(PickupBursts, EachStrikeThrowsOneFewerThanTheWholeIntervalsAccumulated) {
  const ThrowCase& c = GetParam();
  PieceWorld pw;
  Piece& piece = pw.MakePiece("P", {0, 0, 0}, c.setup);
  pw.w.Start();
  pw.w.Step();
  // Only lines written after this point are compared, so anything logged during start-up does not
  // matter.
  const size_t logBefore = pw.w.LogLines().size();

  for (size_t i = 0; i < c.thrownPerStrike.size(); ++i) {
    const int before = pw.PickupCount();
    piece.SetShift(c.power);
    EXPECT_EQ(pw.PickupCount() - before, c.thrownPerStrike[i]) << "strike " << i + 1;
    // Completion must hold from the completing strike onwards, and with 0 it must not occur at
    // all.
    EXPECT_EQ(piece.Completed(), c.completingStrike != 0 && static_cast<int>(i) + 1 >= c.completingStrike)
        << "strike " << i + 1;
  }
  const std::vector<std::string> lines(pw.w.LogLines().begin() + static_cast<long>(logBefore), pw.w.LogLines().end());
  EXPECT_EQ(lines, c.logLines);
}

// The interval is a percentage of the depth: 12.5 of 1.0 is 0.125. In the first case strike one
// banks 0.25, throws 1 and keeps 0.125; strike two makes it 0.375, throws 2 and keeps 0.25; strike
// three reaches 0.5 and throws 3. In the fourth case power 9 is cut to 4 steps, so the bank gets
// 1.0, which is 8 intervals and 7 pickups.
INSTANTIATE_TEST_SUITE_P(
    Cases, PickupBursts,
    ::testing::Values(
        // Step 0.25, interval 0.125.
        ThrowCase{"EighthIntervals", {4, 1.0f, 12.5f}, 1, {1, 2, 3, 4}, 4,
                  {"0.25 0.125", "0.375 0.125", "0.5 0.125", "0.625 0.125"}},
        // The interval equals the step: a line each time, never a pickup.
        ThrowCase{"IntervalEqualsStepPowerOne", {4, 2.0f, 25.0f}, 1, {0, 0, 0, 0}, 4,
                  {"0.5 0.5", "0.5 0.5", "0.5 0.5", "0.5 0.5"}},
        ThrowCase{"IntervalEqualsStepPowerTwo", {4, 2.0f, 25.0f}, 2, {1, 2}, 2, {"1 0.5", "1.5 0.5"}},
        // A strike bigger than what is left takes only what is left.
        ThrowCase{"PowerBeyondStepsLeft", {4, 1.0f, 12.5f}, 9, {7}, 1, {"1 0.125"}},
        // Power 0 sinks nothing; the line only comes while a whole interval is banked.
        ThrowCase{"PowerZero", {4, 1.0f, 12.5f}, 0, {0, 0}, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PieceStrike, PowerZeroAfterADrawSpendsOneBankedInterval) {
  PieceWorld pw;
  Piece& piece = pw.MakePiece("P", {0, 0, 0}, {4, 1.0f, 12.5f});
  pw.w.Start();
  pw.w.Step();
  piece.SetShift(1);  // banks 0.25, throws 1, keeps 0.125
  ASSERT_FLOAT_EQ(pw.Accumulator(piece), 0.125f);
  const size_t lines = pw.w.LogLines().size();
  const int pickups = pw.PickupCount();
  const size_t effects = pw.Effects().size();

  // Adds no depth, but one whole interval is still banked. That is n = 1: a line, no pickup, and
  // the bank drops to 0.
  piece.SetShift(0);
  EXPECT_EQ(pw.PickupCount(), pickups);
  EXPECT_FLOAT_EQ(pw.Accumulator(piece), 0.0f);
  ASSERT_EQ(pw.w.LogLines().size(), lines + 1);
  EXPECT_EQ(pw.w.LogLines().back(), "0.125 0.125");
  EXPECT_EQ(pw.Effects().size(), effects + 1) << "a power-0 strike still shows the dig effect";
  EXPECT_EQ(pw.StepsLeft(piece), 3);
  EXPECT_FALSE(piece.Completed());

  piece.SetShift(0);  // nothing banked any more
  EXPECT_EQ(pw.w.LogLines().size(), lines + 1);
}

TEST(PieceStrike, PickupsStackInAColumnAndArePushedAwayFromTheDigger) {
  PieceWorld pw;
  PieceSetup setup{4, 1.0f, 12.5f};
  setup.verticalForce = 30.0f;
  setup.horizontalForce = 10.0f;
  Piece& piece = pw.MakePiece("P", {3, 1, 0}, setup);
  host::SceneObject& digger = pw.w.Create("Digger");
  // The sideways push is aimed away from this object's position, so the digger has to exist before
  // the strikes.
  pw.w.Add<game::Dig>(digger);
  digger.SetPosition({0, 1, 0});
  pw.w.Start();
  pw.w.Step();

  piece.SetShift(1);
  piece.SetShift(1);
  piece.SetShift(1);  // the third strike throws three
  std::vector<host::SceneObject*> all = pw.Pickups();
  ASSERT_EQ(all.size(), 6u);
  // The strikes throw 1, 2 and 3 pickups, six in total, so the last three belong to the third
  // strike. This relies on Pickups listing them in the order they were made.
  const std::vector<host::SceneObject*> burst(all.end() - 3, all.end());
  // Thrown from where the piece is at the strike (it has not glided yet), not its target.
  const float heights[] = {0.5f, 0.85f, 1.2f};
  for (int k = 0; k < 3; ++k) {
    const host::Vec3 at = burst[static_cast<size_t>(k)]->Position();
    EXPECT_FLOAT_EQ(at.x, 3.0f);
    EXPECT_NEAR(at.y, 1.0f + heights[k], 1e-5f) << "pickup " << k;
    EXPECT_FLOAT_EQ(at.z, 0.0f);
    EXPECT_TRUE(burst[static_cast<size_t>(k)]->Rotation() == host::Quat::Identity());

    const FakeBody& body = *burst[static_cast<size_t>(k)]->GetComponent<FakeBody>();
    ASSERT_EQ(body.forces.size(), 2u);
    EXPECT_TRUE(body.forces[0] == host::Vec3(0, 30, 0));
    // For the lowest pickup the offset from the digger is (3, 0.5, 0), scaled to length 10. The
    // higher ones get a steeper push of the same strength.
    const host::Vec3 away = (at - host::Vec3(0, 1, 0)).Normalized() * 10.0f;
    EXPECT_TRUE(body.forces[1] == away) << "the push has an upward part when the pickup is above the digger";
    ASSERT_EQ(body.torques.size(), 1u);
    EXPECT_TRUE(body.torques[0] == host::Vec3(20, 0, 0));
  }
}

TEST(PieceStrike, PickupOnTheDiggerGetsNoSidewaysPush) {
  PieceWorld pw;
  PieceSetup setup{4, 1.0f, 12.5f};
  setup.verticalForce = 5.0f;
  setup.horizontalForce = 10.0f;
  Piece& piece = pw.MakePiece("P", {2, 0, 2}, setup);
  host::SceneObject& digger = pw.w.Create("Digger");
  pw.w.Add<game::Dig>(digger);
  // The first pickup appears 0.5 above the piece, so its offset from the digger is zero and has no
  // direction. The second force is still applied, but as a zero vector.
  digger.SetPosition({2, 0.5f, 2});  // exactly where the first pickup appears
  pw.w.Start();
  pw.w.Step();
  piece.SetShift(1);
  const std::vector<host::SceneObject*> all = pw.Pickups();
  ASSERT_EQ(all.size(), 1u);
  const FakeBody& body = *all[0]->GetComponent<FakeBody>();
  ASSERT_EQ(body.forces.size(), 2u);
  EXPECT_TRUE(body.forces[1] == host::Vec3::Zero());
}

// Ten steps over depth 1 are 0.1 each, which a float cannot hold exactly. After nine strikes the
// target is near -0.9; the tenth uses up the last step and completes the piece while moving the
// target by less than 1e-6, so it rests near -0.9 and not at -1.
TEST(PieceStrike, FloatExcessOnTheLastStepDropsOnlyTheExcess) {
  PieceWorld pw;
  Piece& piece = pw.MakePiece("P", {0, 0, 0}, {10, 1.0f, 10.0f});
  pw.w.Start();
  pw.w.Step();
  for (int i = 0; i < 9; ++i) piece.SetShift(1);
  ASSERT_FALSE(piece.Completed());
  const float before = pw.TargetY(piece);
  piece.SetShift(1);
  const float tenth = before - pw.TargetY(piece);
  EXPECT_TRUE(piece.Completed());
  EXPECT_EQ(pw.StepsLeft(piece), 0);
  EXPECT_GE(tenth, 0.0f);
  EXPECT_LT(tenth, 1e-6f) << "the tenth strike lowers the target by the rounding excess only";
  EXPECT_NEAR(pw.TargetY(piece), -0.9f, 1e-5f);
}

TEST(PieceStrike, CompletedPieceIgnoresStrikes) {
  PieceWorld pw;
  Piece& piece = pw.MakePiece("P", {0, 0, 0}, {2, 1.0f, 12.5f});
  DigZone& zone = pw.MakeZone("Zone", {&piece}, 0.0f);
  pw.w.Start();
  pw.w.Step();
  piece.SetShift(5);
  ASSERT_TRUE(piece.Completed());
  // Two seconds let the piece settle, so any later change of position, log, pickups, effects or
  // zone count can only come from the extra strike.
  pw.w.Step(1.0f / 60.0f, 120);  // glide to the bottom; the zone has refilled its count
  const host::Vec3 at = piece.Object().Position();
  const size_t lines = pw.w.LogLines().size();
  const int pickups = pw.PickupCount();
  const size_t effects = pw.Effects().size();
  const int left = zone.PiecesLeft();

  piece.SetShift(3);
  pw.w.Step(1.0f / 60.0f, 10);
  EXPECT_TRUE(piece.Object().Position() == at);
  EXPECT_EQ(pw.w.LogLines().size(), lines);
  EXPECT_EQ(pw.PickupCount(), pickups);
  EXPECT_EQ(pw.Effects().size(), effects);
  EXPECT_EQ(zone.PiecesLeft(), left);
}

// No frame runs between the strikes, so the zone has no chance to refill its count and the numbers
// show completions alone. The fourth strike on the first piece is ignored, and power 7 on a
// three-step piece still counts as one completion.
TEST(PieceStrike, ZoneCountDropsOncePerCompletedPiece) {
  PieceWorld pw;
  Piece& a = pw.MakePiece("A", {0, 0, 0}, {3, 1.0f, 50.0f});
  Piece& b = pw.MakePiece("B", {2, 0, 0}, {3, 1.0f, 50.0f});
  DigZone& zone = pw.MakeZone("Zone", {&a, &b}, 5.0f);
  pw.w.Start();
  pw.w.Step();
  ASSERT_EQ(zone.PiecesLeft(), 2);
  a.SetShift(1);
  a.SetShift(1);
  EXPECT_EQ(zone.PiecesLeft(), 2);
  a.SetShift(1);
  EXPECT_EQ(zone.PiecesLeft(), 1);
  a.SetShift(1);
  EXPECT_EQ(zone.PiecesLeft(), 1);
  b.SetShift(7);
  EXPECT_EQ(zone.PiecesLeft(), 0);
}

TEST(PieceStrike, StrikeBeforeTheFirstFrameCompletesAtOnce) {
  PieceWorld pw;
  Piece& a = pw.MakePiece("A", {0, 0, 0});
  DigZone& zone = pw.MakeZone("Zone", {&a}, 10.0f);
  pw.w.Start();
  pw.w.Step();

  // A piece that joins the zone during play, struck before its first frame has run.
  Piece& late = pw.MakePiece("Late", {4, 2, 0});
  zone.AddPieces({&late});
  ASSERT_EQ(zone.PiecesLeft(), 2);
  const size_t lines = pw.w.LogLines().size();
  const size_t effects = pw.Effects().size();
  late.SetShift(1);
  EXPECT_TRUE(late.Completed());
  EXPECT_EQ(zone.PiecesLeft(), 1);
  ASSERT_EQ(pw.w.LogLines().size(), lines + 1);
  // Both numbers are 0 because the depth sunk and the interval are still unset. The strike
  // completes the piece and shows an effect, but there is nothing to throw.
  EXPECT_EQ(pw.w.LogLines().back(), "0 0");
  EXPECT_EQ(pw.Effects().size(), effects + 1);
  EXPECT_EQ(pw.PickupCount(), 0);

  pw.w.Step(1.0f / 60.0f, 30);
  EXPECT_TRUE(late.Completed()) << "stays completed after its first frame";
  EXPECT_TRUE(late.Object().Position() == host::Vec3(4, 2, 0)) << "nothing sank";
  // The first frame must not undo the completion. If it did, this second strike would sink the
  // piece and add another line.
  late.SetShift(1);
  EXPECT_EQ(pw.w.LogLines().size(), lines + 1);
  EXPECT_EQ(pw.PickupCount(), 0);
}

TEST(PieceEffect, EveryCountedStrikeMakesAnEffectThatLastsThreeSeconds) {
  PieceWorld pw;
  Piece& piece = pw.MakePiece("P", {1, 2, 3}, {4, 1.0f, 12.5f});
  pw.w.Start();
  pw.w.Step();
  piece.SetShift(1);
  std::vector<host::SceneObject*> effects = pw.Effects();
  ASSERT_EQ(effects.size(), 1u);
  // The effect appears 0.3 above the piece's position at the strike, without rotation.
  EXPECT_TRUE(effects[0]->Position() == host::Vec3(1, 2.3f, 3));
  EXPECT_TRUE(effects[0]->Rotation() == host::Quat::Identity());

  // Samples on either side of the 3 s lifetime: still present at 2.5 s, gone at 3.5 s.
  pw.w.Step(0.5f, 5);  // 2.5 s
  EXPECT_EQ(pw.Effects().size(), 1u);
  pw.w.Step(0.5f, 2);  // 3.5 s
  EXPECT_EQ(pw.Effects().size(), 0u);
}

TEST(PieceEffect, NoTemplateNoEffect) {
  PieceWorld pw;
  PieceSetup setup;
  setup.withEffect = false;
  Piece& piece = pw.MakePiece("P", {0, 0, 0}, setup);
  pw.w.Start();
  pw.w.Step();
  piece.SetShift(1);
  EXPECT_EQ(pw.Effects().size(), 0u);
  // The strike itself must work as usual without a template; only the effect is left out.
  EXPECT_EQ(pw.StepsLeft(piece), 3);
}

TEST(PieceGlide, SinksAtItsSpeedAndRisesBackExactlyOnRestore) {
  PieceWorld pw;
  Piece& piece = pw.MakePiece("P", {5, 1, -2}, {4, 1.0f, 12.5f, /*shiftSpeed=*/0.5f});
  pw.w.Start();
  pw.w.Step();
  // A piece asks for frame calls only while it has somewhere to glide to: not before the first
  // strike, and not after arriving.
  EXPECT_FALSE(piece.FrameHookWanted()) << "an untouched piece costs nothing per frame";
  pw.w.Step(0.1f, 10);
  EXPECT_TRUE(piece.Object().Position() == host::Vec3(5, 1, -2)) << "an untouched piece never moves";

  // Two steps of 0.25 put the target at 0.5. At 0.5 units per second one 0.1 s frame covers 0.05,
  // from 1 to 0.95, and the remaining frames are more than enough to arrive.
  piece.SetShift(2);  // target 0.5 down
  pw.w.Step(0.1f);
  EXPECT_NEAR(piece.Object().Position().y, 0.95f, 1e-5f);
  pw.w.Step(0.1f, 20);
  EXPECT_TRUE(piece.Object().Position() == host::Vec3(5, 0.5f, -2));
  EXPECT_FALSE(piece.FrameHookWanted()) << "a piece at its target stops asking for frames";

  piece.SetShift(2);
  pw.w.Step(0.1f, 20);
  ASSERT_TRUE(piece.Completed());
  EXPECT_TRUE(piece.Object().Position() == host::Vec3(5, 0, -2));

  // Steps and completion are reset at once, while the position glides back. From 0, half a second
  // at speed 0.5 brings it to 0.25.
  piece.SetRestore();
  EXPECT_FALSE(piece.Completed());
  pw.w.Step(0.1f, 5);
  EXPECT_NEAR(piece.Object().Position().y, 0.25f, 1e-5f) << "glides up at the same speed";
  pw.w.Step(0.1f, 30);
  // Compared with ExactlyEquals so that repeated sinking and restoring cannot leave a small drift
  // from the starting position.
  EXPECT_TRUE(piece.Object().Position().ExactlyEquals(host::Vec3(5, 1, -2)));

  // Fresh again: the first strike behaves as on a new piece.
  const int pickups = pw.PickupCount();
  piece.SetShift(1);
  // Shows that the bank was emptied as well. The two strikes before the restore left 0.75 in it,
  // which would have made this line start with 1.
  EXPECT_EQ(pw.w.LogLines().back(), "0.25 0.125");
  EXPECT_EQ(pw.PickupCount() - pickups, 1);
  EXPECT_EQ(pw.StepsLeft(piece), 3);
}

TEST(PieceGlide, RestoringAnUntouchedPieceLeavesItStill) {
  PieceWorld pw;
  Piece& piece = pw.MakePiece("P", {0, 3, 0});
  pw.w.Start();
  pw.w.Step();
  const size_t lines = pw.w.LogLines().size();
  // Restoring with nothing to undo must not start a glide, write a line or throw a pickup.
  piece.SetRestore();
  pw.w.Step(0.1f, 5);
  EXPECT_TRUE(piece.Object().Position() == host::Vec3(0, 3, 0));
  EXPECT_FALSE(piece.FrameHookWanted());
  EXPECT_EQ(pw.w.LogLines().size(), lines);
  EXPECT_EQ(pw.PickupCount(), 0);
}

// Scene data outside what a piece can sensibly hold: it must neither divide by zero nor run
// without end.
struct BadDataCase {
  const char* name;
  PieceSetup setup;
  int power;
  int expectedPickups;
  bool completes;
  // The piece starts at height 0, so this is also the depth it should have sunk, as a negative
  // number.
  float expectedTargetY;
};

// One strike per case on data or power out of range, followed by a check that the target is finite
// and that the piece comes to rest on it.
class PieceBadData : public ::testing::TestWithParam<BadDataCase> {};

TEST_P(PieceBadData, StaysFiniteAndFinishes) {
  const BadDataCase& c = GetParam();
  PieceWorld pw;
  Piece& piece = pw.MakePiece("P", {0, 0, 0}, c.setup);
  DigZone& zone = pw.MakeZone("Zone", {&piece}, 100.0f);
  pw.w.Start();
  pw.w.Step();
  piece.SetShift(c.power);
  // Three seconds of frames, so that the glide has ended and the position can be compared with the
  // target.
  pw.w.Step(0.1f, 30);
  EXPECT_EQ(pw.PickupCount(), c.expectedPickups);
  EXPECT_EQ(piece.Completed(), c.completes);
  EXPECT_TRUE(std::isfinite(pw.TargetY(piece)));
  EXPECT_NEAR(pw.TargetY(piece), c.expectedTargetY, 1e-5f);
  EXPECT_NEAR(piece.Object().Position().y, c.expectedTargetY, 1e-5f);
  if (c.completes) {
    EXPECT_EQ(zone.PiecesLeft(), 1) << "completed and counted back up by the zone";
  }
}

// With one step the strike banks the full depth of 1.0; at an interval of 0.5 that is two
// intervals, so one pickup. The tiny interval is 1e-8, which would mean about a hundred million
// pickups, and the cap stops it at 1000. Without an interval there is nothing to divide by, so the
// piece sinks by its steps alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, PieceBadData,
    ::testing::Values(
        // Fewer than one step counts as one step to full depth.
        BadDataCase{"NoSteps", {0, 1.0f, 50.0f}, 1, 1, true, -1.0f},
        BadDataCase{"NegativeSteps", {-3, 1.0f, 50.0f}, 1, 1, true, -1.0f},
        // No pickup interval: the piece sinks but throws nothing.
        BadDataCase{"ZeroInterval", {4, 1.0f, 0.0f}, 2, 0, false, -0.5f},
        BadDataCase{"NegativeInterval", {4, 1.0f, -10.0f}, 4, 0, true, -1.0f},
        // A tiny interval is capped rather than flooding the scene.
        BadDataCase{"TinyInterval", {1, 1.0f, 1e-6f}, 1, 1000, true, -1.0f},
        // A negative power sinks nothing and gives back no steps.
        BadDataCase{"NegativePower", {4, 1.0f, 12.5f}, -2, 0, false, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PieceBadData, NegativeSpeedLeavesThePieceWhereItIs) {
  PieceWorld pw;
  Piece& piece = pw.MakePiece("P", {0, 2, 0}, {4, 1.0f, 12.5f, /*shiftSpeed=*/-3.0f});
  pw.w.Start();
  pw.w.Step();
  piece.SetShift(1);
  pw.w.Step(0.1f, 20);
  EXPECT_TRUE(piece.Object().Position() == host::Vec3(0, 2, 0)) << "neither sinks nor flies off";
  // The strike is still counted and the target drops by one step, from 2 to 1.75. Only the
  // movement towards it is held back.
  EXPECT_NEAR(pw.TargetY(piece), 1.75f, 1e-6f);
}

TEST(PieceBadData, NegativePowerLeavesTheStepsAlone) {
  PieceWorld pw;
  Piece& piece = pw.MakePiece("P", {0, 0, 0}, {4, 1.0f, 12.5f});
  pw.w.Start();
  pw.w.Step();
  piece.SetShift(-3);
  EXPECT_EQ(pw.StepsLeft(piece), 4);
  // Had the negative power been subtracted from the steps left, there would be 7 of them and four
  // strikes would not complete the piece.
  for (int i = 0; i < 4; ++i) piece.SetShift(1);
  EXPECT_TRUE(piece.Completed()) << "still exactly four steps to full depth";
}

}  // namespace
}  // namespace digtest
