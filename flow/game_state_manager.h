#pragma once
// The scene's game flow: the current state, the groups of objects shown in each state, the
// countdown into play, the frame-rate target and the analytics notices.
#include <cstdint>
#include <vector>

#include "host/host.h"

namespace game {

enum class GameState : int32_t {
  Menu = 0,
  Countdown = 1,
  InGame = 2,
  Victory = 3,
  Defeat = 4,
};

class GameStateManager : public host::Component {
 public:
  // A group of objects switched together.
  struct ActivationData {
    std::vector<host::Ref<host::SceneObject>> ObjectsForActivationList;

    // Sets every listed object's active flag, in list order.
    void ChangeObjectState(bool active);
    static void Reflect(host::TypeBuilder<ActivationData>& t);
  };

  // The group shown in one state.
  struct ActivationDataStatePair {
    GameState GameStateForDataPack = GameState::Menu;
    GameStateManager::ActivationData ActivationData;

    static void Reflect(host::TypeBuilder<ActivationDataStatePair>& t);
  };

  static GameStateManager* Instance();
  GameState CurrentState() const { return _currentState; }

  // Transitions, for interface controls and animation events.
  void GameMenu();
  void StartCountdown();
  void StartGame();
  void Victory();
  void Defeat();

  // Switches every group off, then the first group of the current state on.
  void ProcessActivationData();
  // Reloads the scene that is loaded now.
  void DebugRestart();

  void OnCreate() override;
  void OnFirstFrame() override;
  void OnFrame() override;
  void OnDeactivate() override;
  static void Reflect(host::TypeBuilder<GameStateManager>& t);

 private:
  void Enter(GameState state);
  void UpdateFrameHook();

  GameState _currentState = GameState::Menu;
  std::vector<ActivationDataStatePair> _activationDataStatePairList;
  float _countdownDelay = 0;
  float _countdownTimer = 0;
  // A start notice has gone out and its end notice not yet: notices come in pairs.
  bool _gameStartReported = false;
};

}  // namespace game

namespace host {
template <>
struct EnumNames<game::GameState> {
  static std::vector<std::pair<std::string, int>> Get() {
    return {{"Menu", 0}, {"Countdown", 1}, {"InGame", 2}, {"Victory", 3}, {"Defeat", 4}};
  }
};
}  // namespace host
