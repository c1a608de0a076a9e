// Small motion effects: spinning, trailing the followed object while the digger walks, and
// the ground height published to the material.
#include <gtest/gtest.h>

#include <cmath>

#include "digger/dig.h"
#include "effects/follow.h"
#include "effects/merge.h"
#include "effects/turn_around_script.h"
#include "tests/support/test_world.h"

namespace fxtest {
namespace {

// Runs the movers in small worlds with fixed frame times, so each expected pose can be worked out
// as speed times elapsed time. The turning tests read the yaw, or compare whole rotations. The
// following tests share a fixture with a digger, a leader and a follower: they place the leader,
// set the digger's walking flag, step frames and check where the follower stands and faces.
// Private settings are reached by field name through the test world.
float Yaw(const host::SceneObject& o) { return o.Rotation().EulerAngles().y; }

TEST(TurnAround, DefaultSpeedTurnsAFullCircleInNineSeconds) {
  TestWorld w;
  host::SceneObject& o = w.Create("Spinner");
  auto& spin = w.Add<game::TurnAroundScript>(o);
  EXPECT_EQ(spin.turnSpeed, 40.0f);
  w.Start();
  // 40 degrees per second over 0.25 s is 10 degrees a frame, so 9 frames give 90 and the 27 below
  // add the other 270.
  w.Step(0.25f, 9);  // 2.25 s: a quarter turn
  EXPECT_NEAR(Yaw(o), 90.0f, 1e-3f);
  w.Step(0.25f, 27);  // 9 s in all
  EXPECT_EQ(o.Rotation(), host::Quat::Identity());
}

TEST(TurnAround, ZeroStaysStillAndNegativeTurnsTheOtherWay) {
  struct Case {
    float speed;
    float yawAfterOneSecond;
  };
  // The yaw is read as an angle from 0 up to 360, so a turn of -90 shows as 270.
  for (const Case& c : {Case{0, 0}, Case{-90, 270}, Case{90, 90}}) {
    TestWorld w;
    host::SceneObject& o = w.Create("Spinner");
    w.Add<game::TurnAroundScript>(o).turnSpeed = c.speed;
    w.Start();
    w.Step(0.25f, 4);
    EXPECT_NEAR(Yaw(o), c.yawAfterOneSecond, 1e-3f) << "speed " << c.speed;
  }
}

TEST(TurnAround, TurnsAboutItsOwnUpAxis) {
  TestWorld w;
  host::SceneObject& o = w.Create("Spinner");
  o.SetRotation(host::Quat::Euler(0, 0, 90));  // its up axis now points along world -x
  w.Add<game::TurnAroundScript>(o).turnSpeed = 90;
  w.Start();
  // With its up axis along world -x, a turn about the world's up would swing this vector round; a
  // turn about the object's own axis leaves it in place.
  const host::Vec3 up = o.Up();
  w.Step(0.25f, 4);
  EXPECT_EQ(o.Up(), up) << "the own up axis does not move";
  // Guards against passing merely because nothing turned.
  EXPECT_NE(o.Rotation(), host::Quat::Euler(0, 0, 90));
}

class FollowScene : public ::testing::Test {
 protected:
  void SetUp() override {
    host::SceneObject& digger = w.Create("Digger");
    dig = &w.Add<game::Dig>(digger);
    leader = &w.Create("Leader");
    follower = &w.Create("Follower");
    follow = &w.Add<game::Follow>(*follower);
    w.Field<host::Ref<host::SceneObject>>(*follow, "_followTransform") = leader;
    w.Start();
    // One frame runs before each test body, while leader and follower still stand where they were
    // created.
    w.Step(0.1f);
  }
  // Writes the digger's flag directly; the tests rely on it keeping this value over the frames
  // that follow.
  void Walking(bool walking) { w.Field<bool>(*dig, "_isWalking") = walking; }

  TestWorld w;
  game::Dig* dig = nullptr;
  host::SceneObject* leader = nullptr;
  host::SceneObject* follower = nullptr;
  game::Follow* follow = nullptr;
};

TEST_F(FollowScene, StandsStillWhileTheDiggerDoes) {
  Walking(false);
  leader->SetPosition({10, 0, 10});
  w.Step(0.1f, 5);
  EXPECT_TRUE(follower->Position().ExactlyEquals({0, 0, 0}));
  EXPECT_EQ(follower->Rotation(), host::Quat::Identity());
}

TEST_F(FollowScene, ClosesInAtTwelveUnitsPerSecondThenLandsOnTheTarget) {
  w.Field<float>(*follow, "_shift") = 2;
  leader->SetPosition({0, 0, 30});  // facing +z, so the target is (0, 0, 28)
  Walking(true);
  // 12 units per second for 0.5 s is a 6-unit step: z is 6 after this frame and 24 after three
  // more.
  w.Step(0.5f);
  EXPECT_NEAR(follower->Position().z, 6.0f, 1e-4f);
  EXPECT_EQ(follower->Forward(), host::Vec3(0, 0, 1)) << "faces the followed object";
  w.Step(0.5f, 3);
  EXPECT_NEAR(follower->Position().z, 24.0f, 1e-4f);
  // The last step is cut to the distance left, so the follower lands on 28 and does not overshoot
  // to 30.
  w.Step(0.5f);  // 4 left, less than a 6-unit step
  EXPECT_TRUE(follower->Position().ExactlyEquals({0, 0, 28}));
}

TEST_F(FollowScene, TheTargetIsBehindTheFollowedObjectInItsOwnFrame) {
  leader->SetPosition({5, 0, 0});
  leader->SetRotation(host::Quat::Euler(0, 90, 0));  // its forward is +x
  leader->SetLocalScale({2, 2, 2});
  // One local unit at scale 2 is 2 world units, so the target is x = 5 - 2 = 3, within reach of a
  // single 12-unit step.
  w.Field<float>(*follow, "_shift") = 1;
  Walking(true);
  w.Step(1.0f);
  EXPECT_EQ(follower->Position(), host::Vec3(3, 0, 0)) << "1 local unit behind at scale 2";
}

TEST_F(FollowScene, AShiftOfZeroHeadsForTheFollowedObjectItself) {
  leader->SetPosition({1, 2, 2});
  Walking(true);
  w.Step(1.0f);
  EXPECT_TRUE(follower->Position().ExactlyEquals({1, 2, 2}));
  // Once both positions coincide there is no direction left to look in, so the facing from the
  // approach has to survive the next frame.
  const host::Quat facing = follower->Rotation();
  w.Step(0.1f);
  EXPECT_EQ(follower->Rotation(), facing) << "on the target itself it keeps its facing";
}

}  // namespace
}  // namespace fxtest
