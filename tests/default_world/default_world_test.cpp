// The default world as a player meets it: it loads, and the built-in player reaches the
// first shovel upgrade and the first island in about the times the world is tuned for.
#include <gtest/gtest.h>

#include <algorithm>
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

// The market stall and the shovel hut are solid: dragging the digger at either from its pad
// walks it up to the building's front and no further.
TEST(DefaultWorld, TheDiggerCannotWalkIntoTheStallOrTheHut) {
  struct Building {
    const char* zone;
    float front;  // the building's front face, in z from the zone's centre
  };
  for (const Building b : {Building{"Market", 1.74f}, Building{"ShovelShop", 0.14f}}) {
    SCOPED_TRACE(b.zone);
    TestWorld world;
    world.engine().SetScene(engine::LoadEmbeddedScene("default_world.json"));
    world.Start();
    world.Step(1.0f / 60.0f, 2);
    host::SceneObject* digger = world.scene().Find("Digger");
    host::SceneObject* zone = nullptr;
    world.scene().ForEach([&](host::SceneObject& o) {
      if (!zone && !o.IsTemplate() && o.CompareTag(b.zone)) zone = &o;
    });
    ASSERT_NE(digger, nullptr);
    ASSERT_NE(zone, nullptr);
    const host::Vec3 start = zone->Position() + host::Vec3{0, 0, -1.1f};
    digger->SetPosition(start);
    // Drag up the screen (forward, toward the building) for three seconds.
    engine::InputState& in = world.engine().Input();
    const host::Vec3 centre{640, 360, 0};
    in.PressPointer(centre);
    world.Step();
    in.MovePointer(centre + host::Vec3{0, 150, 0});
    float furthest = -1e9f;
    for (int i = 0; i < 180; ++i) {
      world.Step();
      furthest = std::max(furthest, digger->Position().z - zone->Position().z);
    }
    in.ReleasePointer(centre + host::Vec3{0, 150, 0});
    EXPECT_GT(furthest, -1.1f + 0.5f) << "the digger did not walk toward the building";
    EXPECT_LE(furthest, b.front - 0.35f + 1e-3f) << "the digger walked into the building";
  }
}
