// The game flow as a scene file sets it up: state names, pairs and their object lists.
#include <gtest/gtest.h>

#include "engine/scenefile/scene_loader.h"
#include "flow/game_state_manager.h"
#include "tests/support/scene_loading.h"

namespace flowtest {
namespace {

using game::GameState;
using game::GameStateManager;

// Feeds JSON scenes through the loader and checks what reaches the game flow manager. The first
// test loads this scene, confirms the parsed pairs, then makes transitions to see that the object
// names were resolved to the scene's objects. The second expects a bad state name to stop the load
// with an error. The scene gives two states by name and one by number, and its last pair has no
// object list.
constexpr const char* kScene = R"({
  "objects": [
    {"name": "Flow", "components": [{
      "type": "GameStateManager",
      "_countdownDelay": 2,
      "_activationDataStatePairList": [
        {"GameStateForDataPack": "Menu", "ActivationData": {"ObjectsForActivationList": ["MenuPanel"]}},
        {"GameStateForDataPack": "Victory", "ActivationData": {"ObjectsForActivationList": ["WinPanel", "Confetti"]}},
        {"GameStateForDataPack": 4, "ActivationData": {}}
      ]}]},
    {"name": "MenuPanel"},
    {"name": "WinPanel", "active": false},
    {"name": "Confetti", "active": false}
  ]
})";

TEST(GameFlowScene, PairsLoadByStateNameOrNumberAndSwitchTheirObjects) {
  TestWorld w;
  LoadJson(w, kScene);
  w.Start();
  w.Step();
  GameStateManager* flow = GameStateManager::Instance();
  ASSERT_NE(flow, nullptr);
  auto& pairs = w.Field<std::vector<GameStateManager::ActivationDataStatePair>>(*flow, "_activationDataStatePairList");
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[0].GameStateForDataPack, GameState::Menu);
  EXPECT_EQ(pairs[1].GameStateForDataPack, GameState::Victory);
  // The file gives this state as the number 4, the value of Defeat.
  EXPECT_EQ(pairs[2].GameStateForDataPack, GameState::Defeat);
  EXPECT_TRUE(pairs[2].ActivationData.ObjectsForActivationList.empty());
  // The timer holds the full delay after a frame, since the flow starts in InGame and nothing
  // counts down there.
  EXPECT_EQ(w.Field<float>(*flow, "_countdownTimer"), 2.0f);

  host::SceneObject* menu = w.scene().Find("MenuPanel");
  // WinPanel and Confetti are still inactive here, so the lookup has to find inactive objects too.
  host::SceneObject* win = w.scene().Find("WinPanel");
  host::SceneObject* confetti = w.scene().Find("Confetti");
  flow->Victory();
  EXPECT_FALSE(menu->ActiveSelf());
  EXPECT_TRUE(win->ActiveSelf());
  EXPECT_TRUE(confetti->ActiveSelf());
  // Defeat's pair lists nothing, so this only switches off the objects of the other pairs.
  flow->Defeat();
  EXPECT_FALSE(win->ActiveSelf());
  EXPECT_FALSE(confetti->ActiveSelf());
}

TEST(GameFlowScene, AnUnknownStateNameIsRefusedWithItsPlace) {
  TestWorld w;
  try {
    LoadJson(w, R"({"objects": [{"name": "Flow", "components": [{"type": "GameStateManager",
      "_activationDataStatePairList": [{"GameStateForDataPack": "Paused"}]}]}]})");
    FAIL() << "the scene was accepted";
  } catch (const engine::SceneFileError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("Paused"), std::string::npos) << message;
    // InGame appears nowhere in the input, so finding it shows that the message names accepted
    // states as well as the refused one.
    EXPECT_NE(message.find("InGame"), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace flowtest
