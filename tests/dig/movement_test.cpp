// The digger's movement, ground probe and cameras: facing and distance of a move, the probe
// that keeps the model on the surface below, which surfaces call for the low camera, and the
// camera choice from pieces in reach and the previous frame's probe.
#include <gtest/gtest.h>

#include <string>

#include "digger_world.h"

namespace digtest {
namespace {

struct MoveCase {
  const char* name;
  host::Vec3 direction;
  bool walking;
  host::Vec3 facing;
};

class DiggerMove : public ::testing::TestWithParam<MoveCase> {};

TEST_P(DiggerMove, TurnsAtOnceAndWalksTheFactoredSpeed) {
  const MoveCase& c = GetParam();
  DiggerWorld dw;
  dw.digger->SetRotation(host::Quat::LookRotation({0, 0, -1}));
  dw.w.Start();
  dw.dig->SetJoystickModifier(0.5f);
  dw.w.Step(0.02f);  // the first check applies normal speed 4 x 0.5
  ASSERT_FLOAT_EQ(dw.agent->speed, 2.0f);
  const host::Vec3 before = dw.digger->Position();

  dw.dig->Move(c.direction);
  EXPECT_EQ(dw.dig->IsWalking(), c.walking);
  EXPECT_TRUE(dw.digger->Forward() == c.facing);
  const host::Vec3 walked = dw.digger->Position() - before;
  EXPECT_NEAR(walked.Magnitude(), c.walking ? 0.04f : 0.0f, 1e-6f);
  EXPECT_TRUE(walked == c.direction * 0.04f);
}

INSTANTIATE_TEST_SUITE_P(Directions, DiggerMove,
                         ::testing::Values(MoveCase{"East", {1, 0, 0}, true, {1, 0, 0}},
                                           MoveCase{"North", {0, 0, 1}, true, {0, 0, 1}},
                                           MoveCase{"SouthWest", {-0.6f, 0, -0.8f}, true, {-0.6f, 0, -0.8f}},
                                           // No direction: not walking, facing kept.
                                           MoveCase{"Still", {0, 0, 0}, false, {0, 0, -1}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DiggerMoveAgent, DisabledAgentIsTurnedButNotMoved) {
  DiggerWorld dw;
  dw.w.Start();
  dw.dig->SetJoystickModifier(1.0f);
  dw.w.Step(0.02f);
  dw.agent->SetEnabled(false);
  dw.dig->Move({1, 0, 0});
  EXPECT_TRUE(dw.dig->IsWalking());
  EXPECT_TRUE(dw.digger->Forward() == host::Vec3(1, 0, 0));
  EXPECT_EQ(dw.agent->moves, 0);
}

TEST(DiggerStop, StopOnlyEndsWalking) {
  DiggerWorld dw;
  dw.w.Start();
  dw.dig->SetJoystickModifier(0.7f);
  dw.dig->Move({0, 0, 1});
  dw.dig->Stop();
  EXPECT_FALSE(dw.dig->IsWalking());
  EXPECT_FLOAT_EQ(dw.dig->JoystickModifier(), 0.7f);
  EXPECT_TRUE(dw.digger->Forward() == host::Vec3(0, 0, 1));
}

// A 4x1x4 box under the digger whose top is at `top`.
host::SceneObject& Surface(DiggerWorld& dw, const char* name, const char* tag, float top, int layer = 0) {
  host::SceneObject& o = dw.w.Create(name);
  o.SetTag(tag);
  o.SetLayer(layer);
  o.SetPosition({0, top - 0.5f, 0});
  dw.AddBox(o, {4, 1, 4});
  return o;
}

struct ProbeCase {
  const char* name;
  const char* tag;
  float top;
  float modelY;      // world height of the model after the probe
  bool cameraLow;
  bool clearsHold;
};

class GroundProbe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(GroundProbe, SurfaceBelowDecidesModelHeightAndCamera) {
  const ProbeCase& c = GetParam();
  DiggerSetup setup;
  setup.digDelay = 0.0f;
  setup.digPointLocal = {0, 0, 10};  // nothing in reach
  DiggerWorld dw(setup);
  Surface(dw, "Surface", c.tag, c.top);
  dw.w.Start();
  dw.w.Step(0.05f);
  dw.dig->SingleDig();  // starts the 0.6 s hold
  dw.w.Step(0.05f);

  EXPECT_NEAR(dw.model->Position().y, c.modelY, 1e-5f);
  EXPECT_NEAR(dw.model->Position().x, 0.0f, 1e-6f);
  EXPECT_NEAR(dw.digger->Position().y, 0.0f, 1e-6f) << "the digger itself stays where the agent put it";
  EXPECT_EQ(dw.CameraLow(), c.cameraLow);
  EXPECT_EQ(dw.DigEndTimer() <= 0.0f, c.clearsHold);
  // The camera follows the probe from the next frame.
  dw.w.Step(0.05f);
  EXPECT_EQ(dw.digCamera->ActiveSelf(), c.cameraLow);
  EXPECT_EQ(dw.defaultCamera->ActiveSelf(), !c.cameraLow);
}

INSTANTIATE_TEST_SUITE_P(Surfaces, GroundProbe,
                         ::testing::Values(ProbeCase{"OpenGround", "Ground", 0.2f, 0.2f, false, true},
                                           ProbeCase{"SinkingPiece", "Piece", -0.3f, -0.3f, true, false},
                                           ProbeCase{"Bottom", "Bottom", -1.0f, -1.0f, true, false},
                                           // Over a pickup: the model is not moved, the camera goes low.
                                           ProbeCase{"Pickup", "Collectable", 0.4f, 0.0f, true, false},
                                           ProbeCase{"OtherTag", "Wall", 0.4f, 0.0f, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LayerCase {
  const char* name;
  int layer;
  bool trigger;
  float modelY;  // the blocker's top when it stops the probe, else the ground's
};

class GroundProbeLayers : public ::testing::TestWithParam<LayerCase> {};

TEST_P(GroundProbeLayers, LayersTwoAndNineAndTriggersAreSeenThrough) {
  const LayerCase& c = GetParam();
  DiggerWorld dw;
  Surface(dw, "Ground", "Ground", -0.5f);
  host::SceneObject& blocker = Surface(dw, "Blocker", "Bottom", 0.5f, c.layer);
  dw.w.Field<bool>(*blocker.GetComponent<host::Collider>(), "isTrigger") = c.trigger;
  dw.w.Start();
  dw.w.Step();
  EXPECT_NEAR(dw.model->Position().y, c.modelY, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Layers, GroundProbeLayers,
                         ::testing::Values(LayerCase{"Layer2", 2, false, -0.5f}, LayerCase{"Layer9", 9, false, -0.5f},
                                           LayerCase{"Trigger", 0, true, -0.5f}, LayerCase{"Layer0", 0, false, 0.5f},
                                           LayerCase{"Layer3", 3, false, 0.5f}, LayerCase{"Layer31", 31, false, 0.5f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GroundProbeMiss, NothingBelowPutsTheModelBackAndKeepsTheCamera) {
  DiggerWorld dw;
  dw.w.Start();
  dw.w.Step();
  dw.model->SetLocalPosition({0, -0.7f, 0});
  dw.DigField<bool>("_cameraLow") = true;
  dw.w.Step();
  EXPECT_TRUE(dw.model->LocalPosition() == host::Vec3::Zero());
  EXPECT_TRUE(dw.CameraLow());
  EXPECT_TRUE(dw.digCamera->ActiveSelf());
  EXPECT_FALSE(dw.defaultCamera->ActiveSelf());
}

TEST(GroundProbeFollow, ModelFollowsASinkingPieceDown) {
  DiggerSetup setup;
  setup.digDelay = 0.0f;
  setup.digRange = 1.0f;
  setup.digPointLocal = {0, 0, 0.5f};
  DiggerWorld dw(setup);
  game::Piece& piece = dw.MakePiece("Under", {0, -0.5f, 0}, {2, 1.0f, 50.0f, 1.0f});
  dw.AddBox(piece.Object());
  dw.w.Start();
  dw.w.Step(0.1f);
  EXPECT_NEAR(dw.model->Position().y, 0.0f, 1e-5f);
  dw.dig->SingleDig();  // half a unit down
  dw.w.Step(0.1f, 3);
  // The probe sees the piece where it stood at the probe, this frame's glide or the last.
  EXPECT_LE(dw.model->Position().y, -0.2f + 1e-4f);
  EXPECT_GE(dw.model->Position().y, -0.3f - 1e-4f);
  dw.w.Step(0.1f, 5);
  EXPECT_NEAR(dw.model->Position().y, -0.5f, 1e-4f);
}

struct CameraCase {
  const char* name;
  bool pieceInReach;
  bool cameraLowBefore;
  bool digCamera;
};

class CameraChoice : public ::testing::TestWithParam<CameraCase> {};

TEST_P(CameraChoice, ExactlyOneCameraIsActive) {
  const CameraCase& c = GetParam();
  DiggerWorld dw;
  if (c.pieceInReach) {
    game::Piece& piece = dw.MakePiece("P", {0, 0, 1});
    dw.AddBox(piece.Object());
  }
  // Start from the other camera.
  dw.defaultCamera->SetActive(c.digCamera);
  dw.digCamera->SetActive(!c.digCamera);
  dw.w.Start();
  // What the last ground probe saw (a run-time value: the digger starts with false).
  dw.DigField<bool>("_cameraLow") = c.cameraLowBefore;
  dw.w.Step();
  EXPECT_EQ(dw.digCamera->ActiveSelf(), c.digCamera);
  EXPECT_EQ(dw.defaultCamera->ActiveSelf(), !c.digCamera);
}

INSTANTIATE_TEST_SUITE_P(Cases, CameraChoice,
                         ::testing::Values(CameraCase{"PieceNear", true, false, true},
                                           CameraCase{"PieceNearAndLow", true, true, true},
                                           CameraCase{"LowSurface", false, true, true},
                                           CameraCase{"Neither", false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace digtest
