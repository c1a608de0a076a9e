// The built-in player on the default world: it keeps making progress however the stones
// arrive, over runs long enough to buy every island.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "economy/currency_manager.h"
#include "engine/autoplay/autoplayer.h"
#include "engine/scenefile/scene_loader.h"
#include "tests/support/run_digsim.h"
#include "tests/support/test_world.h"

namespace {

struct DefaultWorldPlay {
  TestWorld world;
  std::unique_ptr<engine::Autoplayer> player;

  DefaultWorldPlay() {
    world.engine().SetScene(engine::LoadEmbeddedScene("default_world.json"));
    world.Start();
    player = std::make_unique<engine::Autoplayer>(world.engine());
  }
  game::CurrencyManager& Wallet() { return *game::CurrencyManager::Instance(); }
  // Plays frames of 1/60 s until `done` holds or `seconds` of game time have passed.
  bool PlayUntil(double seconds, const std::function<bool()>& done) {
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
      if (done()) return true;
      player->BeforeFrame();
      world.Step(1.0f / 60.0f);
    }
    return done();
  }
};

// The market sells on entering its zone. Stones that land on the digger while it stands in
// the zone (the last pickups of a dig arriving after the sale) are sold only if it walks out
// and back in.
TEST(Autoplayer, StonesThatArriveWhileStandingInTheMarketAreSoldByWalkingOutAndBackIn) {
  DefaultWorldPlay play;
  play.Wallet().ModifyStones(60);  // enough for the player to go and sell at once
  ASSERT_TRUE(play.PlayUntil(60, [&] { return play.Wallet().CurrentStones() == 0; })) << "the first sale";

  play.Wallet().ModifyStones(60);  // they arrive just after the sale, the digger still in the zone
  EXPECT_TRUE(play.PlayUntil(30, [&] { return play.Wallet().CurrentStones() == 0; }))
      << "the player stood in the market with " << play.Wallet().CurrentStones() << " stones";
}

// Hours of play in digsim's simulated time: the player never settles into doing nothing; it
// buys every island of the default world, the far corners too, and keeps upgrading after.
// Seed 2 once left it sliding to and fro beside the shovel shop's hut, which stood between it
// and the market.
TEST(Autoplayer, ALongRunBuysEveryIslandAndKeepsUpgrading) {
  for (const char* seed : {"1", "2"}) {
    SCOPED_TRACE(std::string("seed ") + seed);
    const DigsimResult run =
        RunDigsim({"--default-world", "--memory-store", "--autoplay", "--seconds", "12000", "--seed", seed});
    ASSERT_EQ(run.status, 0) << run.err;
    std::set<std::string> islands;
    double lastIsland = 0, lastUpgrade = 0;
    for (const nlohmann::json& line : run.With("autoplay")) {
      const nlohmann::json& a = line["autoplay"];
      if (a["kind"] == "island") {
        islands.insert(a["detail"].get<std::string>());
        lastIsland = a["time"].get<double>();
      }
      if (a["kind"] == "upgrade") lastUpgrade = a["time"].get<double>();
    }
    EXPECT_EQ(islands.size(), 24u) << "islands bought of the 24 for sale";
    for (const char* corner : {"Island_0_0", "Island_4_0", "Island_0_4", "Island_4_4"})
      EXPECT_TRUE(islands.count(corner)) << corner << " never bought";
    EXPECT_GT(lastUpgrade, lastIsland) << "no upgrade after the last island";
    EXPECT_GT(lastUpgrade, 9000.0) << "no upgrade in the last 3000 s";
  }
}

}  // namespace
