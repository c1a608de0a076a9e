// Game flow: transitions switch the state's groups of objects, the countdown leads into
// play, and the analytics service hears when a game starts and ends.
#include "flow/game_state_manager.h"

#include "economy/currency_manager.h"

namespace game {

namespace {
host::SingletonCache<GameStateManager> g_instance;

constexpr int kTargetFrameRate = 60;
constexpr const char* kLevelLabel = "1";
}  // namespace

void GameStateManager::ActivationData::ChangeObjectState(bool active) {
  // A reference whose Get gives null is skipped, and the rest of the list is still switched.
  for (const auto& ref : ObjectsForActivationList)
    if (host::SceneObject* o = ref.Get()) o->SetActive(active);
}

void GameStateManager::ActivationData::Reflect(host::TypeBuilder<ActivationData>& t) {
  t.Field("ObjectsForActivationList", &ActivationData::ObjectsForActivationList);
}

void GameStateManager::ActivationDataStatePair::Reflect(host::TypeBuilder<ActivationDataStatePair>& t) {
  t.Field("GameStateForDataPack", &ActivationDataStatePair::GameStateForDataPack)
      .Field("ActivationData", &ActivationDataStatePair::ActivationData);
}

GameStateManager* GameStateManager::Instance() { return g_instance.Get(); }

void GameStateManager::GameMenu() { Enter(GameState::Menu); }

void GameStateManager::StartCountdown() {
  // Refilled on each start, so a second countdown runs its full length again.
  _countdownTimer = _countdownDelay;
  Enter(GameState::Countdown);
}

void GameStateManager::StartGame() { Enter(GameState::InGame); }
void GameStateManager::Victory() { Enter(GameState::Victory); }
void GameStateManager::Defeat() { Enter(GameState::Defeat); }

// The state is set first because both calls below read it: one picks the group to show, the other
// decides on the frame hook.
void GameStateManager::Enter(GameState state) {
  _currentState = state;
  ProcessActivationData();
  UpdateFrameHook();
}

void GameStateManager::ProcessActivationData() {
  // Everything goes off before anything goes on, because groups may share objects. If Menu and
  // InGame both list one object, switching Menu off after InGame was switched on would hide it.
  for (auto& pair : _activationDataStatePairList) pair.ActivationData.ChangeObjectState(false);
  for (auto& pair : _activationDataStatePairList) {
    if (pair.GameStateForDataPack == _currentState) {
      pair.ActivationData.ChangeObjectState(true);
      // Only the first pair for a state counts; a second pair for the same state stays off.
      break;
    }
  }
}

void GameStateManager::DebugRestart() { host::scene::ReloadCurrent(); }

void GameStateManager::OnCreate() {
  _countdownTimer = _countdownDelay;
  host::time::SetTargetFrameRate(kTargetFrameRate);
  // Replaces whatever state was there before. The groups are not processed here, so objects keep
  // their active flags until the first transition.
  _currentState = GameState::InGame;
  UpdateFrameHook();
}

void GameStateManager::OnFirstFrame() {
  host::Analytics().ReportGameStart(kLevelLabel);
  _gameStartReported = true;
}

void GameStateManager::OnFrame() {
  if (_currentState != GameState::Countdown) {
    // A transition may have ended the countdown since the last frame; this withdraws the request
    // for the hook.
    UpdateFrameHook();
    return;
  }
  if (!(_countdownTimer > 0)) return;
  // With a delay of 3 and frames of 0.5 seconds, the sixth frame brings the timer to 0 and play
  // begins.
  _countdownTimer -= host::time::Delta();
  if (_countdownTimer <= 0) {
    _currentState = GameState::InGame;
    // The groups switch in the same frame as the state, and UpdateFrameHook below then sees InGame
    // and lets the hook go.
    ProcessActivationData();
  }
  UpdateFrameHook();
}

void GameStateManager::OnDeactivate() {
  // A game quit or reloaded before its first frame never started: it sends no end either.
  if (!_gameStartReported) return;
  // Cleared before reporting, so another deactivation without a new first frame sends no second
  // end.
  _gameStartReported = false;
  CurrencyManager* wallet = CurrencyManager::Instance();
  // Without a wallet the end notice still goes out, with 0 as the money, so the start notice has
  // its partner.
  host::Analytics().ReportGameEnd(wallet ? wallet->CurrentMoney() : 0.0f);
}

// Only the countdown state needs the frame hook; every other state is idle.
void GameStateManager::UpdateFrameHook() { SetFrameHookWanted(_currentState == GameState::Countdown); }

void GameStateManager::Reflect(host::TypeBuilder<GameStateManager>& t) {
  // The countdown's delay and timer are both registered, but _gameStartReported is not: it only
  // tracks the notices sent by this running instance.
  t.Field("_currentState", &GameStateManager::_currentState)
      .Field("_activationDataStatePairList", &GameStateManager::_activationDataStatePairList)
      .Field("_countdownDelay", &GameStateManager::_countdownDelay)
      .Field("_countdownTimer", &GameStateManager::_countdownTimer)
      .Property("CurrentState", &GameStateManager::CurrentState)
      .Method("GameMenu", &GameStateManager::GameMenu)
      .Method("StartCountdown", &GameStateManager::StartCountdown)
      .Method("StartGame", &GameStateManager::StartGame)
      .Method("Victory", &GameStateManager::Victory)
      .Method("Defeat", &GameStateManager::Defeat)
      .Method("ProcessActivationData", &GameStateManager::ProcessActivationData)
      .Method("DebugRestart", &GameStateManager::DebugRestart);
}
HOST_REGISTER_COMPONENT(GameStateManager)

}  // namespace game
