// Bodies that are not solid: they touch no collider, yet trigger volumes and queries still
// find them wherever they are put.
#include <string>
#include <vector>

#include "tests/physics/physics_fixture.h"

namespace physics_test {

// Counts the zone entries and exits its object hears of.
class EntryCount : public host::Component {
 public:
  // These hooks reach components on the object that moves through the zone, so the test puts the
  // counter on the ghost and not on the zone.
  void OnZoneEnter(host::Collider&) override { ++entries; }
  void OnZoneExit(host::Collider&) override { ++exits; }
  static void Reflect(host::TypeBuilder<EntryCount>&) {}
  int entries = 0;
  int exits = 0;
};
HOST_REGISTER_COMPONENT(EntryCount)

namespace {

using host::Vec3;

struct NotSolidCase {
  const char* name;
  bool kinematic;
};

class NotSolid : public PhysicsFixture, public ::testing::WithParamInterface<NotSolidCase> {};

TEST_P(NotSolid, NothingRestsOnItOrBumpsItButZonesAndQueriesFindIt) {
  auto& ground = Obj("Ground", {0, -0.5f, 0});
  Box(ground, {20, 1, 20});
  auto& zone = Obj("Zone", {6, 0, 0});
  Box(zone, {2, 2, 2}, /*trigger=*/true);
  // The box spans y 0 to 1, right in the ball's way: if it held the ball up, the ball would rest
  // at y 1.25 instead of 0.25.
  auto& ghost = Obj("Ghost", {0, 0.5f, 0});
  auto& ghostBox = Box(ghost, {1, 1, 1});
  auto& ghostBody = Body(ghost, 1, /*gravity=*/!GetParam().kinematic, GetParam().kinematic);
  auto& log = w.Add<EntryCount>(ghost);
  auto& ball = Obj("Ball", {0, 2, 0});
  Sphere(ball, 0.25f);
  Body(ball, 1, /*gravity=*/true);
  w.Start();
  ghostBody.SetSolid(false);
  Steps(60);
  EXPECT_NEAR(ball.Position().y, 0.25f, 0.05f) << "the ball fell through it onto the ground";
  EXPECT_NEAR(ball.Position().x, 0.0f, 1e-4f) << "and was not pushed aside";
  if (GetParam().kinematic) EXPECT_EQ(ghost.Position(), Vec3(0, 0.5f, 0));
  else EXPECT_LT(ghost.Position().y, -1.0f) << "a simulated one falls through the ground";

  ghost.SetPosition({6, 0, 0});
  // One step is enough for the zone to notice the ghost, and it keeps a falling ghost close by:
  // the 0.1 probe against a half size of 0.5 tolerates 0.6 of drift.
  Steps(1);
  EXPECT_EQ(log.entries, 1) << "the zone sees it";
  EXPECT_TRUE(Finds({6, 0, 0}, 0.1f, ghostBox)) << "queries find it where it was put";
  ghost.SetPosition({-6, 0.5f, 0});
  Steps(1);
  EXPECT_EQ(log.exits, 1);
  EXPECT_TRUE(Finds({-6, 0.5f, 0}, 0.1f, ghostBox));
  EXPECT_FALSE(Finds({6, 0, 0}, 0.1f, ghostBox));
}

// The case name becomes the end of the test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Bodies, NotSolid,
                         ::testing::Values(NotSolidCase{"Kinematic", true}, NotSolidCase{"Simulated", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace physics_test
