// Writing simulated poses back: what hangs on a moving body's object moves with it, also
// when it was added after the body had been moving alone.
#include "tests/physics/physics_fixture.h"

namespace physics_test {
namespace {

using host::Vec3;

class WriteBack : public PhysicsFixture {};

TEST_F(WriteBack, ATriggerAddedToAMovingBodysObjectLaterMovesWithIt) {
  auto& stone = Obj("Stone", {0, 0, 0});
  Sphere(stone, 0.25f);
  auto& body = Body(stone);
  w.Start();
  body.SetVelocity({5, 0, 0});
  Steps(5);  // moving alone: nothing else on its object
  auto& sensor = Box(stone, {0.5f, 0.5f, 0.5f}, /*trigger=*/true);
  Steps(1);
  EXPECT_TRUE(Finds(stone.Position(), 0.01f, sensor));
  Steps(10);
  const Vec3 at = stone.Position();
  EXPECT_GT(at.x, 1.0f);
  EXPECT_TRUE(Finds(at, 0.01f, sensor)) << "the trigger follows the body it was added to";
  EXPECT_FALSE(Finds({0.5f, 0, 0}, 0.01f, sensor));
}

}  // namespace
}  // namespace physics_test
