// The default world as a player meets it: it loads, and the built-in player reaches the
// first shovel upgrade and the first island in about the times the world is tuned for.
#include <gtest/gtest.h>

#include <optional>

#include "engine/autoplay/autoplayer.h"
#include "engine/scenefile/embedded.h"
#include "engine/scenefile/scene_loader.h"
#include "tests/support/test_world.h"

namespace {

struct Progress {
  std::optional<double> firstUpgrade;
  std::optional<double> firstIsland;
};

Progress PlayFor(double seconds) {
  TestWorld world;
  world.engine().SetScene(engine::LoadEmbeddedScene("default_world.json"));
  world.Start();
  engine::Autoplayer player(world.engine());
  Progress progress;
  player.onEvent = [&](const engine::Autoplayer::Event& e) {
    if (e.kind == "upgrade" && !progress.firstUpgrade) progress.firstUpgrade = e.time;
    if (e.kind == "island" && !progress.firstIsland) progress.firstIsland = e.time;
  };
  const int frames = static_cast<int>(seconds * 60);
  for (int i = 0; i < frames && !(progress.firstUpgrade && progress.firstIsland); ++i) {
    player.BeforeFrame();
    world.Step(1.0f / 60.0f);
  }
  return progress;
}

TEST(DefaultWorld, IsEmbeddedAndLoads) {
  bool found = false;
  for (const auto& s : engine::EmbeddedScenes()) found = found || std::string_view(s.name) == "default_world.json";
  ASSERT_TRUE(found);
  auto scene = engine::LoadEmbeddedScene("default_world.json");
  ASSERT_NE(scene->Find("Digger"), nullptr);
  ASSERT_NE(scene->Find("World/Island_2_2"), nullptr);
  EXPECT_NE(scene->Find("World/Island_4_4"), nullptr);  // at least 5 x 5 islands
}

// Simulated time, not wall-clock time: the world's balance, checked frame by frame.
TEST(DefaultWorld, NewPlayerUpgradesWithinAboutAMinuteAndBuysAnIslandWithinAboutThree) {
  const Progress p = PlayFor(240);
  ASSERT_TRUE(p.firstUpgrade.has_value()) << "no upgrade in 4 minutes";
  ASSERT_TRUE(p.firstIsland.has_value()) << "no island in 4 minutes";
  EXPECT_LE(*p.firstUpgrade, 75.0);
  EXPECT_GE(*p.firstUpgrade, 30.0);
  EXPECT_LE(*p.firstIsland, 200.0);
  EXPECT_GE(*p.firstIsland, 100.0);
}

}  // namespace
