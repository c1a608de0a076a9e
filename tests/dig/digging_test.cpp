// The digger at work: the throttled look for pieces and the walking speed it sets, the
// stroke cooldown against the animation's rhythm, the 20-slot reach, the query's height,
// the after-stroke hold and the animation flags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "digger_world.h"

namespace digtest {
namespace {

using game::Piece;

// A piece with a 1x1x1 box collider, as the scene gives it.
Piece& BoxPiece(DiggerWorld& dw, const std::string& name, host::Vec3 at, PieceSetup setup = {100, 10.0f, 50.0f}) {
  // The default of 100 steps leaves room for repeated strokes: one stroke of the default power
  // shows as 99 steps left, and ten strokes cannot complete the piece.
  Piece& piece = dw.MakePiece(name, at, setup);
  dw.AddBox(piece.Object());
  return piece;
}

struct RhythmCase {
  float digDelay;
  std::vector<int> effective;  // 1-based numbers of the strokes that take effect
};

// Runs ten evenly spaced strokes per case and compares the numbers of those that took effect with
// the expected list.
class StrokeRhythm : public ::testing::TestWithParam<RhythmCase> {};

TEST_P(StrokeRhythm, CooldownDecidesWhichStrokesCount) {
  DiggerSetup setup;
  setup.digDelay = GetParam().digDelay;
  DiggerWorld dw(setup);
  Piece& piece = BoxPiece(dw, "P", {0, 0, 1});
  dw.w.Start();

  // Stroke n comes n x 0.3 s after the start. A stroke counts when the piece's step count has
  // changed since the previous one, so a single piece is enough to record the rhythm.
  std::vector<int> effective;
  int stepsLeft = 100;
  for (int stroke = 1; stroke <= 10; ++stroke) {
    dw.w.Step(0.05f, 6);  // a stroke event every 0.3 s
    dw.callDig->SingleDig();
    const int now = dw.StepsLeft(piece);
    if (now != stepsLeft) effective.push_back(stroke);
    // A stroke that counts restarts the hold; one that is ignored leaves it running down.
    EXPECT_EQ(dw.DigEndTimer() == 0.6f, now != stepsLeft) << "stroke " << stroke;
    stepsLeft = now;
  }
  EXPECT_EQ(effective, GetParam().effective);
}

// The cooldown also runs from the start, and a new one begins only with a stroke that counts. With
// 0.7 s, strokes at 0.3 and 0.6 s are ignored, the one at 0.9 s counts, and the next to count are
// at 1.8 and 2.7 s: numbers 3, 6 and 9.
INSTANTIATE_TEST_SUITE_P(Delays, StrokeRhythm,
                         ::testing::Values(RhythmCase{0.5f, {2, 4, 6, 8, 10}},  // 0.6 s apart
                                           RhythmCase{0.2f, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                                           RhythmCase{0.0f, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                                           RhythmCase{0.7f, {3, 6, 9}}));

TEST(StrokeReach, AtMostTwentyPiecesAreStruckByOneStroke) {
  DiggerSetup setup;
  setup.digRange = 3.0f;
  setup.digDelay = 0.0f;
  DiggerWorld dw(setup);
  std::vector<Piece*> pieces;
  // A 5x5 grid spaced 0.4 apart, with x from -0.8 to 0.8 and z from 0.2 to 1.8, so the 25 unit
  // boxes overlap and lie close together within the range of 3.
  for (int i = 0; i < 25; ++i) {
    Piece& p = BoxPiece(dw, "P" + std::to_string(i), {static_cast<float>(i % 5) * 0.4f - 0.8f, 0,
                                                      1 + static_cast<float>(i / 5) * 0.4f - 0.8f});
    pieces.push_back(&p);
  }
  dw.w.Start();
  // Gives the pieces their first frame before the stroke. A piece struck earlier than that
  // completes at once instead of losing one step.
  dw.w.Step();
  dw.dig->SingleDig();
  int struck = 0;
  // Exactly 99 means struck once. A piece left out still has 100, and one hit twice by the same
  // stroke would not be counted.
  for (Piece* p : pieces) struck += dw.StepsLeft(*p) == 99 ? 1 : 0;
  EXPECT_EQ(struck, 20);
}

struct HeightCase {
  const char* name;
  float digPointHeight;
  float pieceHeight;  // centre of a 1-unit box
  bool found;
};

// Moves the dig point and the piece up and down separately, to show that the dig point's own
// height has no effect on what is found.
class QueryHeight : public ::testing::TestWithParam<HeightCase> {};

TEST_P(QueryHeight, SphereSitsAtWorldHeightZero) {
  const HeightCase& c = GetParam();
  DiggerSetup setup;
  setup.digRange = 1.0f;
  setup.digDelay = 0.0f;
  setup.digPointLocal = {0, c.digPointHeight, 1};
  DiggerWorld dw(setup);
  Piece& piece = BoxPiece(dw, "P", {0, c.pieceHeight, 1});
  dw.w.Start();
  dw.w.Step();
  // The frame's look for pieces and the stroke must agree, so the same expectation is checked for
  // both.
  EXPECT_EQ(dw.PiecesNear(), c.found);
  dw.dig->SingleDig();
  EXPECT_EQ(dw.StepsLeft(piece) == 99, c.found);
}

// The sphere has radius 1 around height 0, and each box reaches 0.5 above and below its centre. A
// box at 1.2 starts at 0.7 and is found; one at 3 starts at 2.5 and is missed, even with the dig
// point at its centre.
INSTANTIATE_TEST_SUITE_P(Cases, QueryHeight,
                         ::testing::Values(HeightCase{"PointHighPieceAtZero", 5.0f, 0.0f, true},
                                           HeightCase{"PointAtPieceHeightAboveReach", 3.0f, 3.0f, false},
                                           HeightCase{"PieceWhollyBelowReach", -3.0f, -3.0f, false},
                                           HeightCase{"PieceReachingIntoTheSphere", 1.2f, 1.2f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CheckCase {
  const char* name;
  const char* tag;
  bool completed;
  bool expectNear;
};

// Covers the three outcomes of the look for pieces and follows each into the agent's speed, the
// digging flag and the animator.
class PieceCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(PieceCheck, OnlyUnfinishedPiecesStartDiggingAndSlowTheDigger) {
  const CheckCase& c = GetParam();
  DiggerWorld dw;
  Piece& piece = BoxPiece(dw, "P", {0, 0, 1}, {2, 1.0f, 50.0f});
  piece.Object().SetTag(c.tag);
  dw.w.Start();
  dw.w.Step();
  // Five strikes' worth of power on a two-step piece completes it. This has to follow the first
  // frame, which sets the piece up.
  if (c.completed) piece.SetShift(5);
  dw.dig->SetJoystickModifier(0.5f);
  dw.w.Step(0.05f, 3);  // the next check, after its 0.1 s throttle
  EXPECT_EQ(dw.PiecesNear(), c.expectNear);
  EXPECT_FLOAT_EQ(dw.agent->speed, c.expectNear ? 1.0f : 2.0f);  // dig 2 or normal 4, times 0.5
  EXPECT_EQ(dw.DigField<bool>("_isDigging"), c.expectNear);
  dw.w.Step(0.05f, 14);  // past any hold
  EXPECT_EQ(dw.animator->GetBool("Dig"), c.expectNear);
  EXPECT_EQ(dw.animator->GetBool("Ground"), !c.expectNear);
}

// In the last case the object keeps its Piece component and its box in the same place; only the
// tag differs, and that alone rules it out.
INSTANTIATE_TEST_SUITE_P(Cases, PieceCheck,
                         ::testing::Values(CheckCase{"Unfinished", "Piece", false, true},
                                           CheckCase{"CompletedAlone", "Piece", true, false},
                                           CheckCase{"NotTaggedPiece", "Ground", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PieceCheckThrottle, LooksAtMostEveryTenthOfASecond) {
  DiggerWorld dw;
  dw.w.Start();
  // The modifier is still 0 at this check, so the speed becomes 4 x 0. The modifier set afterwards
  // reaches the agent only when the next check runs, between 0.08 and 0.12 s later.
  dw.w.Step(0.02f);  // the first check runs in the first frame
  EXPECT_FLOAT_EQ(dw.agent->speed, 0.0f);
  dw.dig->SetJoystickModifier(1.0f);
  dw.w.Step(0.02f, 4);  // 0.08 s: still throttled
  EXPECT_FLOAT_EQ(dw.agent->speed, 0.0f);
  dw.w.Step(0.02f, 2);
  EXPECT_FLOAT_EQ(dw.agent->speed, 4.0f);
}

TEST(StrokePower, PowerZeroStrikesWithoutSinking) {
  DiggerSetup setup;
  setup.digPower = 0;
  setup.digDelay = 0.0f;
  DiggerWorld dw(setup);
  Piece& piece = BoxPiece(dw, "P", {0, 0, 1});
  dw.w.Start();
  dw.w.Step();
  dw.dig->SingleDig();
  EXPECT_EQ(dw.StepsLeft(piece), 100);
  // The step count cannot show a strike of power 0, so the effect serves as the proof that the
  // piece was reached.
  EXPECT_EQ(dw.Effects().size(), 1u) << "the piece was struck with 0";
}

TEST(StrokeStart, NoStrokeCountsDuringTheFirstDelay) {
  DiggerSetup setup;
  setup.digDelay = 0.5f;
  DiggerWorld dw(setup);
  dw.w.Start();
  dw.w.Step(0.1f, 4);  // 0.4 s
  dw.dig->SingleDig();
  // A stroke that counts sets the hold to 0.6 s at once, so a smaller value means this one was
  // ignored at 0.4 s. The next comes at 0.6 s, past the 0.5 s delay, and restarts the cooldown
  // too.
  EXPECT_LT(dw.DigEndTimer(), 0.6f);
  dw.w.Step(0.1f, 2);
  dw.dig->SingleDig();
  EXPECT_FLOAT_EQ(dw.DigEndTimer(), 0.6f);
  EXPECT_FLOAT_EQ(dw.DigTimer(), 0.5f);
}

TEST(DigHold, StrokeOnNothingKeepsTheDigAnimationForSixTenths) {
  DiggerSetup setup;
  setup.digDelay = 0.0f;
  DiggerWorld dw(setup);
  dw.w.Start();
  dw.w.Step(0.1f);
  EXPECT_TRUE(dw.animator->GetBool("Ground"));
  EXPECT_FALSE(dw.animator->GetBool("Dig"));
  dw.dig->SingleDig();
  EXPECT_FLOAT_EQ(dw.DigTimer(), 0.0f);
  // The hold is sampled on both sides of its end: at 0.5 s the flag must still be set, at 0.7 s it
  // must be gone.
  dw.w.Step(0.1f, 5);  // 0.5 s after the stroke
  EXPECT_TRUE(dw.animator->GetBool("Dig"));
  EXPECT_FALSE(dw.animator->GetBool("Ground"));
  dw.w.Step(0.1f, 2);
  EXPECT_FALSE(dw.animator->GetBool("Dig"));
  EXPECT_TRUE(dw.animator->GetBool("Ground"));
}

TEST(DigHold, SteppingOntoGroundEndsTheHoldAtOnce) {
  DiggerSetup setup;
  setup.digDelay = 0.0f;
  DiggerWorld dw(setup);
  host::SceneObject& ground = dw.w.Create("Ground");
  ground.SetTag("Ground");
  ground.SetPosition({20, -0.5f, 0});
  // The box is 1 high and centred at -0.5, so its top is at height 0. It spans x 18 to 22, away
  // from where the digger starts, so the first frames find no ground under it.
  dw.AddBox(ground, {4, 1, 4});
  dw.w.Start();
  dw.w.Step(0.1f);
  dw.dig->SingleDig();
  dw.w.Step(0.1f);
  ASSERT_TRUE(dw.animator->GetBool("Dig"));
  dw.digger->SetPosition({20, 0, 0});  // walked onto open ground
  // Only 0.2 s of the 0.6 s hold has passed by now, so a timer at 0 must come from the ground and
  // not from running out.
  dw.w.Step(0.1f);
  EXPECT_FLOAT_EQ(dw.DigEndTimer(), 0.0f);
  EXPECT_FALSE(dw.animator->GetBool("Dig"));
  EXPECT_TRUE(dw.animator->GetBool("Ground"));
}

TEST(DigAnimator, SpeedFollowsTheJoystickEveryFrame) {
  DiggerWorld dw;
  dw.w.Start();
  for (float jm : {0.0f, 0.65f, 1.0f, 0.4f}) {
    dw.dig->SetJoystickModifier(jm);
    dw.w.Step();
    // The parameter is the joystick factor itself, not the agent's speed, and it is not subject to
    // the 0.1 s throttle of the piece check.
    EXPECT_FLOAT_EQ(dw.animator->GetFloat("Speed"), jm);
  }
}

TEST(CallDigRelay, ForwardsTheStrokeAndToleratesNoDigger) {
  DiggerSetup setup;
  setup.digDelay = 0.0f;
  DiggerWorld dw(setup);
  dw.w.Start();
  dw.w.Step();
  dw.callDig->SingleDig();
  EXPECT_FLOAT_EQ(dw.DigEndTimer(), 0.6f);
  // Clears the relay's reference in place. The second call has no expectation after it: returning
  // normally is the whole check.
  dw.w.Field<host::Ref<game::Dig>>(*dw.callDig, "_dig") = nullptr;
  dw.callDig->SingleDig();  // nothing to forward to
}

}  // namespace
}  // namespace digtest
