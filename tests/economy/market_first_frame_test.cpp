// A digger that starts inside the market with stones from an earlier session sells those
// stones, whatever the length of the first frame of the launch or of a reload: the wallet
// has loaded them before the market's zone reaches the digger.
#include <gtest/gtest.h>

#include <string>

#include "economy/currency_manager.h"
#include "engine/scenefile/scene_loader.h"
#include "tests/support/test_world.h"

namespace econtest {
namespace {

// The wallet, the market and a digger standing in it, with real colliders and bodies.
constexpr const char* kScene = R"({
  "objects": [
    {"name": "Wallet", "components": [{"type": "CurrencyManager", "_stoneCost": 3}]},
    {"name": "Market", "tag": "Market", "position": [0, 0.5, 0],
     "components": [{"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]}]},
    {"name": "Digger", "components": [
      {"type": "RigidBody", "isKinematic": true, "useGravity": false},
      {"type": "CapsuleCollider", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0]},
      {"type": "Dig", "_coinPrefab": "CoinPickup", "_coinCount": 5, "_coinVerticalForce": 120,
       "_coinHorizontalForce": 60}]}
  ],
  "templates": [
    {"name": "CoinPickup", "tag": "Collectable", "layer": 2, "components": [
      {"type": "SphereCollider", "radius": 0.2}, {"type": "RigidBody", "mass": 1, "drag": 3},
      {"type": "Collectable", "_isCoin": true, "_suckDelay": 0.5, "_suckSpeed": 15}]}
  ]
})";

struct FirstFrameCase {
  const char* name;
  float firstFrame;
  bool afterReload;
};

class MarketAtStart : public ::testing::TestWithParam<FirstFrameCase> {};

TEST_P(MarketAtStart, FiveStoredStonesAreSoldForTheirWorth) {
  const FirstFrameCase& k = GetParam();
  TestWorld w;
  w.engine().AddSceneSource([] { return engine::LoadSceneText(kScene, "market.json"); });
  if (k.afterReload) {
    w.engine().LoadScene(0);
    w.Step(1.0f / 60, 30);
    // Stones gathered while standing in the market (no new entry), then the game restarts.
    game::CurrencyManager::Instance()->ModifyStones(5);
    host::scene::ReloadCurrent();
    w.Step(1.0f / 60);
  } else {
    w.Store().WriteFloat("CurrentStones", 5);
    w.engine().LoadScene(0);
  }
  ASSERT_EQ(w.Store().ReadFloat("CurrentStones"), 5.0f);

  w.Step(k.firstFrame);
  w.Step(1.0f / 60, 300);  // the coins fly back and pay

  const game::CurrencyManager* wallet = game::CurrencyManager::Instance();
  ASSERT_NE(wallet, nullptr);
  EXPECT_EQ(wallet->CurrentStones(), 0.0f);
  EXPECT_EQ(wallet->CurrentMoney(), 15.0f) << "5 stones at 3";
  EXPECT_EQ(w.Store().ReadFloat("CurrentStones"), 0.0f);
  EXPECT_EQ(w.Store().ReadFloat("CurrentMoney"), 15.0f);
}

INSTANTIATE_TEST_SUITE_P(
    FrameTimes, MarketAtStart,
    ::testing::Values(FirstFrameCase{"SixtiethAtLaunch", 1.0f / 60, false}, FirstFrameCase{"OneStepAtLaunch", 0.02f, false},
                      FirstFrameCase{"ThirtiethAtLaunch", 1.0f / 30, false}, FirstFrameCase{"TenthAtLaunch", 0.1f, false},
                      FirstFrameCase{"VeryLongAtLaunch", 30.0f, false},
                      FirstFrameCase{"SixtiethAfterReload", 1.0f / 60, true},
                      FirstFrameCase{"OneStepAfterReload", 0.02f, true},
                      FirstFrameCase{"ThirtiethAfterReload", 1.0f / 30, true},
                      FirstFrameCase{"TenthAfterReload", 0.1f, true}, FirstFrameCase{"VeryLongAfterReload", 30.0f, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace econtest
