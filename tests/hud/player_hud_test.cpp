// The player's HUD over the default world, headless: the first minute's hints, price labels
// kept on screen, the settings kept apart from progress, the pause, the FPS label, and the
// feedback on the UPGRADE button and the money.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/memory_store.h"
#include "engine/scenefile/scene_loader.h"
#include "engine/ui/hints.h"
#include "engine/ui/player_hud.h"
#include "engine/ui/ui.h"

namespace {

using engine::ui::EdgePlacement;
using engine::ui::FirstMinute;
using engine::ui::HudEvent;
using engine::ui::PlaceOnScreen;
using engine::ui::PlayerHud;
using engine::ui::PlayerSettings;
using engine::ui::Rect;

// --- the rules of the first minute ---

struct HintStep {
  float seconds;        // how long this step lasts, in 1/60 s frames
  bool pointerDown;
  float walk;           // world units walked along x over the step
  float money, stones;
  bool affordable;
  bool hand, market, island;  // what shows after the step
};

struct HintCase {
  const char* name;
  bool fresh, soldBefore;
  std::vector<HintStep> steps;
};

TEST(FirstMinuteRules, HintsShowAndGoAsThePlayerLearns) {
  const HintCase cases[] = {
      {"a new player sees the hand until the digger has walked a few units",
       true, false,
       {{1, false, 0, 0, 0, false, true, false, false},
        {1, true, 2.0f, 0, 0, false, true, false, false},
        {1, true, 1.5f, 0, 0, false, false, false, false}}},
      {"a returning player sees no hand",
       false, true, {{1, false, 0, 5, 0, false, false, false, false}}},
      {"standing idle 8 s before the first sale brings the hand back, walking takes it away",
       false, false,
       {{7.5f, false, 0, 0, 0, false, false, false, false},
        {0.6f, false, 0, 0, 0, false, true, false, false},
        {0.5f, true, 1.0f, 0, 0, false, false, false, false}}},
      {"holding the finger still is not idle",
       false, false, {{9, true, 0, 0, 0, false, false, false, false}}},
      {"after the first sale idling brings no hint",
       false, false,
       {{1, false, 0, 0, 3, false, false, true, false},
        {1, false, 0, 3, 0, false, false, false, false},
        {9, false, 0, 3, 0, false, false, false, false}}},
      {"stones on the back and no sale yet: the market marker",
       false, false,
       {{0.5f, true, 1, 0, 2, false, false, true, false},
        {0.5f, true, 1, 2, 0, false, false, false, false},
        {0.5f, true, 1, 2, 4, false, false, false, false}}},
      {"money that covers an island: the island marker",
       false, true,
       {{0.5f, true, 1, 300, 0, true, false, false, true},
        {0.5f, true, 1, 100, 0, false, false, false, false}}},
  };
  for (const HintCase& c : cases) {
    FirstMinute rules;
    host::Vec3 at{0, 0, 2};
    rules.Begin(c.fresh, c.soldBefore, at);
    float money = c.steps.front().money;
    int stepIndex = 0;
    for (const HintStep& s : c.steps) {
      const int frames = static_cast<int>(std::lround(s.seconds * 60));
      for (int f = 0; f < frames; ++f) {
        at.x += s.walk / static_cast<float>(frames);
        money = s.money;
        rules.Update({1.0f / 60.0f, s.pointerDown, at, money, s.stones, s.affordable});
      }
      EXPECT_EQ(rules.ShowDragHint(), s.hand) << c.name << ", step " << stepIndex;
      EXPECT_EQ(rules.PointToMarket(), s.market) << c.name << ", step " << stepIndex;
      EXPECT_EQ(rules.PointToIsland(), s.island) << c.name << ", step " << stepIndex;
      ++stepIndex;
    }
  }
}

// --- where a label goes ---

TEST(EdgePlacementRules, LabelsInViewStayAndTheRestKeepToTheEdgePointingOut) {
  const Rect safe{10, 10, 710, 1090};
  struct Case {
    const char* name;
    bool inFront;
    float x, y;
    bool onEdge;
    float ax, ay;  // expected arrow direction (rough)
  };
  const Case cases[] = {
      {"wholly inside", true, 360, 500, false, 0, 0},
      {"off to the right", true, 1500, 550, true, 1, 0},
      {"off to the left", true, -400, 550, true, -1, 0},
      {"above the screen", true, 360, 2000, true, 0, 1},
      {"cut by the bottom edge", true, 360, 25, true, 0, -1},
      {"behind the camera, seen mirrored below", false, 360, 200, true, 0, 1},
  };
  const float halfW = 60, halfH = 30;
  for (const Case& c : cases) {
    const EdgePlacement p = PlaceOnScreen(c.inFront, c.x, c.y, halfW, halfH, safe);
    EXPECT_EQ(p.onEdge, c.onEdge) << c.name;
    // Whatever happens, the label lies wholly inside the safe area.
    EXPECT_GE(p.x - halfW, safe.x0 - 1e-3f) << c.name;
    EXPECT_LE(p.x + halfW, safe.x1 + 1e-3f) << c.name;
    EXPECT_GE(p.y - halfH, safe.y0 - 1e-3f) << c.name;
    EXPECT_LE(p.y + halfH, safe.y1 + 1e-3f) << c.name;
    if (!c.onEdge) {
      EXPECT_FLOAT_EQ(p.x, c.x) << c.name;
      EXPECT_FLOAT_EQ(p.y, c.y) << c.name;
      continue;
    }
    EXPECT_NEAR(std::hypot(p.arrowX, p.arrowY), 1.0f, 1e-4f) << c.name;
    EXPECT_GT(p.arrowX * c.ax + p.arrowY * c.ay, 0.7f) << c.name << ": arrow " << p.arrowX << "," << p.arrowY;
  }
}

// --- the HUD over the default world ---

std::string TempDir() {
  char dir[] = "/tmp/digger_hud_test_XXXXXX";
  return mkdtemp(dir) ? dir : "/tmp";
}

struct Game {
  engine::Engine eng;
  engine::MemoryStore* store = nullptr;
  PlayerHud* hud = nullptr;
  std::vector<HudEvent> events;

  explicit Game(std::unique_ptr<engine::ui::SettingsStore> settings = nullptr, engine::ui::PlayerHudOptions o = {},
                int w = 720, int h = 1280) {
    auto s = std::make_unique<engine::MemoryStore>();
    store = s.get();
    eng.SetStore(std::move(s));
    eng.SetLogSink([](std::string_view) {});
    eng.Input().screenWidth = w;
    eng.Input().screenHeight = h;
    auto owned = std::make_unique<PlayerHud>(std::move(settings), o);
    hud = owned.get();
    eng.AddSubsystem(std::move(owned));
    hud->OnEvent([this](HudEvent e) { events.push_back(e); });
    eng.AddSceneSource([] { return engine::LoadEmbeddedScene("default_world.json"); });
    eng.LoadScene(0);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) eng.Frame(1.0f / 60.0f);
  }
  host::Component* Find(std::string_view type) {
    host::Component* found = nullptr;
    eng.CurrentScene().ForEach([&](host::SceneObject& o) {
      for (host::Component* c : o.Components())
        if (!found && !o.IsTemplate() && c->TypeName() == type) found = c;
    });
    return found;
  }
  void Call(std::string_view type, std::string_view method, std::vector<host::Value> args = {}) {
    host::Component* c = Find(type);
    ASSERT_NE(c, nullptr) << type;
    const host::MethodDesc* m = c->Type().FindMethod(method);
    ASSERT_NE(m, nullptr) << method;
    m->invoke(c, args);
  }
  engine::ui::Button* ButtonCalling(std::string_view method) {
    for (engine::ui::Button* b : eng.Find<engine::ui::UiSystem>()->Buttons())
      if (b->method == method && b->IsLive()) return b;
    return nullptr;
  }
  // A finger's tap at a pixel, over two frames.
  void Tap(host::Vec3 at) {
    eng.Input().PressPointer(at);
    Frames(1);
    eng.Input().ReleasePointer(at);
    Frames(1);
  }
  host::Vec3 CentreOf(engine::ui::Button& b) {
    const Rect r = eng.Find<engine::ui::UiSystem>()->RectOf(b);
    return {(r.x0 + r.x1) * 0.5f, (r.y0 + r.y1) * 0.5f, 0};
  }
};

TEST(PlayerHudOverTheWorld, TheFrameCounterShowsOnlyWhenAskedFor) {
  for (bool asked : {false, true}) {
    engine::ui::PlayerHudOptions o;
    o.showFps = asked;
    Game g(nullptr, o);
    g.Frames(3);
    host::Component* controller = g.Find("PlayerController");
    auto* ref = host::FieldPtr<host::Ref<host::TextLabel>>(*controller, "_fpsText");
    ASSERT_TRUE(ref && ref->Get());
    // The game keeps writing the counter either way (1/60 s as a float reads 59).
    EXPECT_EQ(ref->Get()->Text(), "59") << asked;
    EXPECT_EQ(ref->Get()->IsLive(), asked);
    EXPECT_EQ(g.hud->Showing().fps, asked);
  }
}

TEST(PlayerHudOverTheWorld, ANewPlayerSeesTheHandThePriceLabelsAndTheGoal) {
  Game g;
  g.Frames(10);
  const PlayerHud::Shown& s = g.hud->Showing();
  EXPECT_TRUE(s.dragHint);
  EXPECT_EQ(s.goal, "NEXT ISLAND: 0 / 220");
  // From the start island at 720 x 1280 the side islands' prices are out of view: at the
  // edge, inside the safe area, pointing out.
  ASSERT_GE(s.edgeLabels.size(), 2u);
  const Rect safe = g.hud->SafeRect(720, 1280);
  bool left = false, right = false;
  for (const auto& e : s.edgeLabels) {
    EXPECT_EQ(e.text, "220");
    EXPECT_TRUE(e.x > safe.x0 && e.x < safe.x1 && e.y > safe.y0 && e.y < safe.y1) << e.x << "," << e.y;
    left = left || e.arrowX < -0.7f;
    right = right || e.arrowX > 0.7f;
  }
  EXPECT_TRUE(left && right);
  // Buy pads show only where the player can stand: the four on the start island.
  EXPECT_EQ(s.buyPads, 4);
  // A returning player (money kept) does not see the hand.
  Game back;
  back.store->WriteFloat("CurrentMoney", 40);
  back.eng.RequestReload();
  back.Frames(10);
  EXPECT_FALSE(back.hud->Showing().dragHint);
  EXPECT_EQ(back.hud->Showing().goal, "NEXT ISLAND: 40 / 220");
  EXPECT_FALSE(back.hud->Showing().islandMarker);
  // With the price in hand the marker points at a pad the digger can walk to: one on the
  // start island, the nearest of them.
  back.Call("CurrencyManager", "ModifyMoney", {host::Value(200.0f)});
  back.Frames(2);
  EXPECT_EQ(back.hud->Showing().goal, "NEXT ISLAND: READY TO BUY!");
  ASSERT_TRUE(back.hud->Showing().islandMarker);
  const host::Vec3 pad = back.hud->Showing().islandTarget;
  EXPECT_LT(std::fabs(pad.x), 8.0f);
  EXPECT_LT(std::fabs(pad.z), 8.0f);
  EXPECT_GT(pad.z, 7.0f) << "the pad toward the island beyond the market is the nearest";
}

TEST(PlayerHudOverTheWorld, SettingsKeepToTheirOwnFileAndSurviveARestart) {
  const std::string dir = TempDir();
  const std::string path = dir + "/settings.json";
  {
    Game g(std::make_unique<engine::ui::SettingsFile>(path));
    std::vector<PlayerSettings> heard;
    g.hud->OnSettingsChanged([&](const PlayerSettings& s) { heard.push_back(s); });
    ASSERT_EQ(heard.size(), 1u);  // told at once
    EXPECT_TRUE(heard[0].sound && heard[0].vibration);
    g.Frames(2);
    // The gear, then SOUND: the sound goes off.
    engine::ui::Button* gear = g.ButtonCalling("OpenSettings");
    ASSERT_NE(gear, nullptr);
    g.Tap(g.CentreOf(*gear));
    ASSERT_TRUE(g.hud->SettingsOpen());
    EXPECT_EQ(g.eng.TimeScale(), 0.0f) << "the game stands still behind the settings";
    g.Tap(g.CentreOf(*g.ButtonCalling("ToggleSound")));
    EXPECT_FALSE(g.hud->Settings().sound);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_FALSE(heard[1].sound);
    // RESTART asks first; YES restarts the scene, which keeps both the progress and the settings.
    g.Call("CurrencyManager", "ModifyMoney", {host::Value(12.0f)});
    g.Tap(g.CentreOf(*g.ButtonCalling("AskRestart")));
    ASSERT_TRUE(g.hud->ConfirmOpen());
    g.Tap(g.CentreOf(*g.ButtonCalling("ConfirmRestart")));
    g.Frames(2);
    EXPECT_FALSE(g.hud->SettingsOpen());
    EXPECT_EQ(g.eng.TimeScale(), 1.0f);
    EXPECT_FALSE(g.hud->Settings().sound);
    EXPECT_FLOAT_EQ(g.store->ReadFloat("CurrentMoney"), 12.0f);
    // Nothing of the settings among the progress entries.
    for (const char* key : {"sound", "vibration", "Sound", "settings"}) EXPECT_FALSE(g.store->Contains(key)) << key;
  }
  std::ifstream f(path);
  std::stringstream text;
  text << f.rdbuf();
  EXPECT_NE(text.str().find("\"sound\":false"), std::string::npos) << text.str();
  // The next launch reads them back; a damaged file gives the defaults.
  EXPECT_FALSE(engine::ui::SettingsFile(path).Load().sound);
  EXPECT_TRUE(engine::ui::SettingsFile(path).Load().vibration);
  std::ofstream(path) << "{\"sound\": fa";
  EXPECT_TRUE(engine::ui::SettingsFile(path).Load().sound);
  std::remove(path.c_str());
  rmdir(dir.c_str());
}

TEST(PlayerHudOverTheWorld, APauseHoldsTheGameUntilATapAndTheTapDoesNotSteer) {
  Game g;
  g.Frames(5);
  g.hud->Pause();
  g.Frames(1);
  EXPECT_TRUE(g.hud->Paused());
  EXPECT_EQ(g.eng.TimeScale(), 0.0f);
  const double before = g.eng.Now();
  g.Frames(30);
  EXPECT_EQ(g.eng.Now(), before);
  g.Tap({500, 300, 0});
  EXPECT_FALSE(g.hud->Paused());
  EXPECT_EQ(g.eng.TimeScale(), 1.0f);
  EXPECT_FALSE(g.eng.FrameInput().pointerDown);
  g.Frames(1);
  EXPECT_GT(g.eng.Now(), before);
}

TEST(PlayerHudOverTheWorld, UpgradeGreysOutShakesWhenRefusedAndSaysWhatItGave) {
  Game g;
  g.Frames(3);
  g.Call("UpgradeManager", "OpenShovelShopUI");
  g.Frames(1);
  engine::ui::Button* upgrade = g.ButtonCalling("UpgradeShovel");
  ASSERT_NE(upgrade, nullptr);
  auto* image = upgrade->Object().GetComponent<engine::ui::ScreenImage>();
  EXPECT_TRUE(g.hud->Showing().upgradeGreyed);
  const host::Color grey = image->color;
  const float x = image->position.x;
  g.Tap(g.CentreOf(*upgrade));
  EXPECT_TRUE(g.hud->Showing().shaking);
  ASSERT_EQ(g.events.size(), 1u);
  EXPECT_EQ(g.events[0], HudEvent::Refused);
  g.Frames(5);
  EXPECT_NE(image->position.x, x) << "shaking";
  g.Frames(40);
  EXPECT_FALSE(g.hud->Showing().shaking);
  EXPECT_EQ(image->position.x, x) << "back in place";

  g.Call("CurrencyManager", "ModifyMoney", {host::Value(500.0f)});
  g.Frames(1);
  EXPECT_FALSE(g.hud->Showing().upgradeGreyed);
  EXPECT_NE(image->color.r, grey.r);
  EXPECT_EQ(g.hud->Showing().plus, "+500");
  g.Tap(g.CentreOf(*upgrade));
  const float power = host::FieldPtr<float>(*g.Find("UpgradeManager"), "CurrentShovelPower") ?
                          *host::FieldPtr<float>(*g.Find("UpgradeManager"), "CurrentShovelPower") : 0;
  char note[64];
  std::snprintf(note, sizeof note, "DIG POWER 1.0 -> %.1f", static_cast<double>(power));
  EXPECT_GT(power, 1.0f);
  EXPECT_EQ(g.hud->Showing().upgradeNote, note);
  EXPECT_EQ(g.hud->Showing().celebration, "SHOVEL LEVEL 2!");
  EXPECT_EQ(g.events.back(), HudEvent::Upgraded);
  EXPECT_FALSE(g.hud->Showing().shaking);
}

TEST(PlayerHudOverTheWorld, AnUnlockIsCelebratedAndItsGroundShowsItsNeighboursPads) {
  Game g;
  g.Frames(3);
  const int padsBefore = g.hud->Showing().buyPads;
  g.Call("CurrencyManager", "ModifyMoney", {host::Value(1000.0f)});
  // Pay the island on the start island's left, as its pad would, a coin a frame.
  host::Component* island = nullptr;
  g.eng.CurrentScene().ForEach([&](host::SceneObject& o) {
    for (host::Component* c : o.Components())
      if (c->TypeName() == "Island" && o.Position().x < -8 && std::fabs(o.Position().z) < 1) island = c;
  });
  ASSERT_NE(island, nullptr);
  const host::MethodDesc* pay = island->Type().FindMethod("Pay");
  for (int f = 0; f < 600 && !*host::FieldPtr<bool>(*island, "Activated"); ++f) {
    pay->invoke(island, {host::Value(1)});
    g.Frames(1);
  }
  ASSERT_TRUE(*host::FieldPtr<bool>(*island, "Activated"));
  g.Frames(1);
  EXPECT_EQ(g.hud->Showing().celebration, "ISLAND UNLOCKED!");
  EXPECT_NE(std::find(g.events.begin(), g.events.end(), HudEvent::Unlocked), g.events.end());
  // Its own pad went with its price; the three islands now on offer around it got theirs on
  // its ground (their pads on still locked ground stay hidden).
  EXPECT_EQ(padsBefore, 4);
  EXPECT_EQ(g.hud->Showing().buyPads, padsBefore - 1 + 3);
  g.Frames(200);
  EXPECT_EQ(g.hud->Showing().celebration, "") << "the celebration is short";
  // The next launch restores the island without celebrating it again.
  g.events.clear();
  g.eng.RequestReload();
  g.Frames(30);
  EXPECT_EQ(g.hud->Showing().celebration, "");
  EXPECT_EQ(std::find(g.events.begin(), g.events.end(), HudEvent::Unlocked), g.events.end());
  EXPECT_EQ(g.hud->Showing().buyPads, 6);
}

}  // namespace
