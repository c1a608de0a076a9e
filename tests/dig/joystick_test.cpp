// The drag joystick: its travel radius from the screen, the knob that follows the finger
// within it, the direction and speed factor handed to the digger, release and parking, and
// the frame counter.
#include <gtest/gtest.h>

#include <cmath>

#include "digger_world.h"

namespace digtest {
namespace {

// Where both joystick images go when no finger is down, well outside the 600x900 screen used by
// the drag tests.
constexpr host::Vec3 kParked{4000, 4000, 0};

struct RadiusCase {
  int width, height;
  float sceneBorder;
  float expected;
};

// Checks the knob's travel radius for portrait, landscape and square screens, and that it is
// worked out only once.
class JoystickRadius : public ::testing::TestWithParam<RadiusCase> {};

TEST_P(JoystickRadius, ComesFromTheScreenAtTheFirstFrame) {
  const RadiusCase& c = GetParam();
  DiggerWorld dw;
  game::PlayerController& joystick = dw.AddJoystick(c.sceneBorder);
  // The size must be set before the first frame, because the radius is taken from it then and
  // kept.
  dw.SetScreen(c.width, c.height);
  dw.w.Start();
  dw.w.Step();
  EXPECT_FLOAT_EQ(dw.w.Field<float>(joystick, "_joystickBorder"), c.expected);
  EXPECT_EQ(host::time::TargetFrameRate(), 60);

  // Turning the screen later changes nothing.
  dw.SetScreen(c.height, c.width);
  // A 600x900 screen turned to 900x600 would give 60 if the radius were worked out again, so
  // finding 102 shows it was kept. The square cases look the same either way.
  dw.w.Step();
  EXPECT_FLOAT_EQ(dw.w.Field<float>(joystick, "_joystickBorder"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Screens, JoystickRadius,
                         ::testing::Values(RadiusCase{600, 900, 50, 102},  // portrait: 0.17 of the width
                                           RadiusCase{900, 600, 50, 60},   // landscape: 0.1 of the height
                                           RadiusCase{700, 700, 55, 55},   // square: the scene's value
                                           // A square screen with no usable scene value would pin
                                           // the knob; it gets the landscape share instead.
                                           RadiusCase{700, 700, 0, 70}, RadiusCase{700, 700, -5, 70}));

// A portrait 600x900 screen (radius 102) with the finger pressed at (300, 400).
class JoystickDrag : public ::testing::Test {
 protected:
  // One frame runs before the press so that the radius is already 102, and one after it so that
  // the press has been handled. Each test then starts with the finger held still.
  void SetUp() override {
    dw.AddJoystick();
    dw.SetScreen(600, 900);
    dw.w.Start();
    dw.w.Step();
    dw.w.engine().Input().PressPointer(press);
    dw.w.Step();
  }
  // The frame count matters: the knob and the direction follow in the first frame, while the speed
  // factor needs a second one.
  void DragTo(host::Vec3 p, int frames = 1) {
    dw.w.engine().Input().MovePointer(p);
    dw.w.Step(1.0f / 60.0f, frames);
  }
  host::Vec3 Facing() const { return dw.digger->Forward(); }

  DiggerWorld dw;
  const host::Vec3 press{300, 400, 0};
};

TEST_F(JoystickDrag, PressPlacesBothImagesAndGivesNoSpeed) {
  EXPECT_TRUE(dw.base->position == press);
  EXPECT_TRUE(dw.knob->position == press);
  EXPECT_FLOAT_EQ(dw.dig->JoystickModifier(), 0.0f);
  // Walking depends on the direction, so a finger that is down but has not moved does not count as
  // walking.
  EXPECT_FALSE(dw.dig->IsWalking()) << "holding still on the press point gives the zero direction";
}

TEST_F(JoystickDrag, HalfwayRightGivesSixtyFivePercentFromTheNextFrame) {
  DragTo({351, 400, 0});
  EXPECT_TRUE(dw.knob->position == host::Vec3(351, 400, 0));
  EXPECT_FLOAT_EQ(dw.dig->JoystickModifier(), 0.0f) << "the factor lags the knob by a frame";
  EXPECT_TRUE(dw.dig->IsWalking());
  EXPECT_TRUE(Facing() == host::Vec3(1, 0, 0));
  // The same point again, only to run another frame. The knob is 51 of 102 px out, a share of 0.5,
  // and the expected factors in these tests fit 0.4 plus the square of that share, capped at 1:
  // here 0.4 + 0.25.
  DragTo({351, 400, 0});
  EXPECT_NEAR(dw.dig->JoystickModifier(), 0.65f, 1e-6f);
  EXPECT_TRUE(dw.base->position == press) << "the base stays where the finger first touched";
}

TEST_F(JoystickDrag, FarUpPutsTheKnobOnTheRimAtFullSpeed) {
  DragTo({300, 700, 0}, 2);
  // The finger is 300 px above the press point, but the knob stops at 400 + 102. Up on the screen
  // becomes +z in the world.
  EXPECT_TRUE(dw.knob->position == host::Vec3(300, 502, 0));
  EXPECT_FLOAT_EQ(dw.dig->JoystickModifier(), 1.0f);
  EXPECT_TRUE(Facing() == host::Vec3(0, 0, 1));
}

TEST_F(JoystickDrag, JustOffCentreKicksInAtFortyPercent) {
  DragTo({301, 400, 0}, 2);
  // One pixel gives a share of 1/102, whose square adds about 0.0001. The factor therefore jumps
  // from 0 to about 0.4 as soon as the finger leaves the centre.
  EXPECT_NEAR(dw.dig->JoystickModifier(), 0.4f + 1.0f / (102.0f * 102.0f), 1e-6f);
}

TEST_F(JoystickDrag, DiagonalUpLeftSteersAtFortyFiveDegrees) {
  DragTo({200, 500, 0});
  const float h = 1.0f / std::sqrt(2.0f);
  EXPECT_TRUE(Facing() == host::Vec3(-h, 0, h));
  // The knob stays inside: 141 px is beyond the 102 px radius, so it sits on the rim.
  const host::Vec3 rim = press + host::Vec3(-h, h, 0) * 102.0f;
  EXPECT_NEAR(dw.knob->position.x, rim.x, 1e-3f);
  EXPECT_NEAR(dw.knob->position.y, rim.y, 1e-3f);
}

TEST_F(JoystickDrag, MovesTheDiggerAtTheFactoredSpeed) {
  // Ten frames are about 0.17 s, enough for the throttled piece check to run and pass the factor
  // on to the agent. With 100 of 102 px the factor is already at its cap of 1.
  DragTo({400, 400, 0}, 10);  // full deflection; the piece check has applied it
  ASSERT_FLOAT_EQ(dw.dig->JoystickModifier(), 1.0f);
  EXPECT_FLOAT_EQ(dw.agent->speed, 4.0f);
  EXPECT_NEAR(dw.agent->lastOffset.x, 4.0f / 60.0f, 1e-5f);
  EXPECT_NEAR(dw.agent->lastOffset.z, 0.0f, 1e-6f);
}

TEST_F(JoystickDrag, ReleaseStopsAndParksBothImages) {
  DragTo({400, 400, 0}, 3);
  ASSERT_TRUE(dw.dig->IsWalking());
  dw.w.engine().Input().ReleasePointer({400, 400, 0});
  dw.w.Step();
  EXPECT_FALSE(dw.dig->IsWalking());
  EXPECT_FLOAT_EQ(dw.dig->JoystickModifier(), 0.0f);
  EXPECT_TRUE(dw.base->position == kParked);
  EXPECT_TRUE(dw.knob->position == kParked);
  // The next check sets the agent's speed to 0.
  dw.w.Step(1.0f / 60.0f, 10);
  EXPECT_FLOAT_EQ(dw.agent->speed, 0.0f);
}

TEST(JoystickTap, PressAndReleaseInOneFrameParkAtOnce) {
  DiggerWorld dw;
  dw.AddJoystick();
  dw.SetScreen(600, 900);
  dw.w.Start();
  dw.w.Step();
  dw.w.engine().Input().PressPointer({100, 100, 0});
  dw.w.engine().Input().ReleasePointer({100, 100, 0});
  dw.w.Step();
  // The tap point shows that the press was handled, and the parked images show that the release
  // was handled after it. In the opposite order the images would stay at (100, 100).
  EXPECT_TRUE(dw.w.Field<host::Vec3>(*dw.joystick, "_currentTapPoint") == host::Vec3(100, 100, 0));
  EXPECT_TRUE(dw.base->position == kParked);
  EXPECT_TRUE(dw.knob->position == kParked);
  EXPECT_FLOAT_EQ(dw.dig->JoystickModifier(), 0.0f);
  EXPECT_FALSE(dw.dig->IsWalking());
}

struct FpsCase {
  float frame;
  float timeScale;
  const char* shown;
};

// Runs one frame of a given length and time scale and reads the text it leaves.
class FrameCounter : public ::testing::TestWithParam<FpsCase> {};

TEST_P(FrameCounter, ShowsWholeFramesPerRealSecond) {
  const FpsCase& c = GetParam();
  DiggerWorld dw;
  dw.AddJoystick();
  dw.w.Start();
  dw.w.engine().SetTimeScale(c.timeScale);
  dw.w.Step(c.frame);
  EXPECT_EQ(dw.fps->Text(), c.shown);
}

// At time scale 0.25 a 0.02 s frame is 0.005 s of game time, which would read 200; 50 shows that
// unscaled time is used. A 3 s frame gives a third of a frame per second and is cut to 0.
INSTANTIATE_TEST_SUITE_P(Frames, FrameCounter,
                         ::testing::Values(FpsCase{0.02f, 1.0f, "50"}, FpsCase{0.02f, 0.25f, "50"},
                                           FpsCase{1.0f / 60.0f, 1.0f, "59"},  // truncated, not rounded
                                           FpsCase{0.5f, 1.0f, "2"}, FpsCase{3.0f, 1.0f, "0"}));

TEST(FrameCounterZero, FrameOfNoLengthKeepsTheLastText) {
  DiggerWorld dw;
  dw.AddJoystick();
  dw.w.Start();
  dw.w.Step(0.02f);
  // A length of 0 would mean dividing by zero, so the counter skips the update and the 50 from the
  // frame before remains.
  dw.w.Step(0.0f);
  EXPECT_EQ(dw.fps->Text(), "50");
}

TEST(JoystickSingleton, InstanceFindsTheActiveController) {
  DiggerWorld dw;
  game::PlayerController& joystick = dw.AddJoystick();
  // Written straight into the field so that the getter, reached through the singleton, must return
  // this object's value and not a default.
  dw.w.Field<bool>(joystick, "_farIslandsInvisible") = true;
  dw.w.Start();
  ASSERT_EQ(game::PlayerController::Instance(), &joystick);
  EXPECT_TRUE(game::PlayerController::Instance()->FarIslandsInvisible());
  EXPECT_EQ(game::Dig::Instance(), dw.dig);
}

}  // namespace
}  // namespace digtest
