// A pickup with a real body: thrown under physics while its delay runs, then homing in a
// straight line at its speed, whatever gravity and the ground would do to it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "economy/currency_manager.h"
#include "engine/physics/physics_components.h"
#include "engine/scenefile/scene_loader.h"
#include "tests/support/test_world.h"

namespace econtest {
namespace {

// The wallet, the digger at the origin, ground whose top is at height 0 (when wanted) and a
// stone template.
std::string SceneText(bool ground) {
  std::string objects = R"(
    {"name": "Wallet", "components": [{"type": "CurrencyManager", "_stoneCost": 1}]},
    {"name": "Digger", "components": [{"type": "Dig"}]})";
  if (ground)
    objects += R"(,
    {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]})";
  return R"({"objects": [)" + objects + R"(],
  "templates": [
    {"name": "Stone", "tag": "Collectable", "components": [
      {"type": "Collectable", "_suckDelay": 0.25, "_suckSpeed": 2, "_value": 1},
      {"type": "RigidBody", "mass": 1, "drag": 0.5}, {"type": "SphereCollider", "radius": 0.1}]}
  ]})";
}

struct FlightCase {
  const char* name;
  bool ground;
  host::Vec3 start;
};

class PickupFlight : public ::testing::TestWithParam<FlightCase> {};

TEST_P(PickupFlight, FallsWhileThrownThenHomesStraightAtItsSpeed) {
  const FlightCase& k = GetParam();
  TestWorld w;
  const std::string text = SceneText(k.ground);
  w.engine().AddSceneSource([text] { return engine::LoadSceneText(text, "flight.json"); });
  w.engine().LoadScene(0);
  w.Step(1.0f / 60);
  host::SceneObject* stone = host::scene::Instantiate(*w.scene().Find("Stone"), k.start, host::Quat::Identity());
  host::Ref<host::SceneObject> pickup = stone;
  auto* body = stone->GetComponent<engine::RigidBody>();
  const float frame = 1.0f / 60;

  w.Step(frame, 12);  // 0.2 s of the 0.25 s delay: under physics
  EXPECT_FALSE(body->IsKinematic());
  EXPECT_LT(pickup->Position().y, k.start.y) << "gravity pulls it while it is thrown";

  // The delay runs out by the 16th frame, and it homes from the frame after.
  w.Step(frame, 8);
  EXPECT_TRUE(body->IsKinematic());
  const host::Vec3 from = pickup->Position();
  const host::Vec3 target{0, 0, 0};
  const float length = (target - from).Magnitude();
  int frames = 0;
  while (pickup.Alive() && frames < 600) {
    const float before = (target - pickup->Position()).Magnitude();
    w.Step(frame);
    ++frames;
    if (!pickup.Alive()) break;
    const host::Vec3 at = pickup->Position();
    const float left = (target - at).Magnitude();
    ASSERT_NEAR(before - left, 2 * frame, 1e-4f) << "frame " << frames << ": one step of its speed";
    // On the line from where it started homing to the digger.
    const host::Vec3 along = from + (target - from) * ((length - left) / length);
    ASSERT_NEAR((at - along).Magnitude(), 0.0f, 1e-4f) << "frame " << frames << ": off the straight line";
  }
  EXPECT_FALSE(pickup.Alive());
  EXPECT_EQ(frames, static_cast<int>(std::ceil(length / (2 * frame) - 1e-4f))) << "arrives when the line runs out";
  EXPECT_EQ(game::CurrencyManager::Instance()->CurrentStones(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Pickup, PickupFlight,
                         ::testing::Values(FlightCase{"InTheAir", false, {3, 2, 0}},
                                           FlightCase{"OverTheGround", true, {3, 0.6f, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace econtest
