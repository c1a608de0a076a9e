// The wallet: money and stones with their labels, written through to the store at every
// change, and the collected-stones popup with its running sum.
#include "economy/currency_manager.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "economy/number_text.h"
#include "flow/saved_keys.h"

namespace game {

namespace {
host::SingletonCache<CurrencyManager> g_instance;

// How long the popup shows the running sum after the last stone change.
constexpr float kCollectedShowSeconds = 0.8f;
// The popup's fixed world tilt, whatever object carries it.
constexpr float kCollectedTiltDegrees = 40.0f;

void Show(const host::Ref<host::TextLabel>& label, float value) {
  if (host::TextLabel* l = label.Get()) l->SetText(WholeLabel(value));
}
}  // namespace

CurrencyManager* CurrencyManager::Instance() { return g_instance.Get(); }

void CurrencyManager::ModifyMoney(float amount) {
  _currentMoney = std::max(_currentMoney + amount, 0.0f);
  Show(_moneyText, _currentMoney);
  host::Store().WriteFloat(saved_keys::kMoney, _currentMoney);
}

void CurrencyManager::ModifyStones(float amount) {
  _currentStones = std::max(_currentStones + amount, 0.0f);
  Show(_stonesText, _currentStones);
  host::Store().WriteFloat(saved_keys::kStones, _currentStones);

  // The popup sums the changes as asked, not as clamped, so a sale shows its removal.
  // Saturating keeps an absurd amount from overflowing the running sum.
  int64_t sum = static_cast<int64_t>(_collectedStonesSum) + TruncToInt(amount);
  sum = std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  _collectedStonesSum = static_cast<int32_t>(sum);
  _collectedStonesSumZeroDelay = kCollectedShowSeconds;
  if (host::TextLabel* l = _collectedText.Get()) l->SetText(host::FormatInt(_collectedStonesSum));
  if (host::Animator* a = _collectedTextAnimator.Get()) a->ResetToInitial();
}

void CurrencyManager::ExchangeStones() {
  ModifyMoney(_currentStones * _stoneCost);
  ModifyStones(-_currentStones);
}

void CurrencyManager::OnCreate() {
  // The balances come from the store alone (loaded at the first frame), never from the scene;
  // the popup starts with nothing summed.
  _currentMoney = 0;
  _currentStones = 0;
  _collectedStonesSum = 0;
  _collectedStonesSumZeroDelay = 0;
}

void CurrencyManager::OnFirstFrame() {
  host::KeyValueStore& store = host::Store();
  if (store.Contains(saved_keys::kMoney)) _currentMoney = store.ReadFloat(saved_keys::kMoney);
  Show(_moneyText, _currentMoney);
  if (store.Contains(saved_keys::kStones)) _currentStones = store.ReadFloat(saved_keys::kStones);
  Show(_stonesText, _currentStones);
}

void CurrencyManager::OnFrame() {
  if (_collectedStonesSumZeroDelay > 0) {
    _collectedStonesSumZeroDelay -= host::time::Delta();
    if (_collectedStonesSumZeroDelay <= 0) {
      _collectedStonesSum = 0;
      if (host::TextLabel* l = _collectedText.Get()) l->SetText("");
    }
  }
  if (host::TextLabel* l = _collectedText.Get()) l->Object().SetRotation(host::Quat::Euler(kCollectedTiltDegrees, 0, 0));
}

void CurrencyManager::Reflect(host::TypeBuilder<CurrencyManager>& t) {
  t.Field("CurrentMoney", &CurrencyManager::_currentMoney)
      .Field("_moneyText", &CurrencyManager::_moneyText)
      .Field("CurrentStones", &CurrencyManager::_currentStones)
      .Field("_stonesText", &CurrencyManager::_stonesText)
      .Field("_stoneCost", &CurrencyManager::_stoneCost)
      .Field("_collectedText", &CurrencyManager::_collectedText)
      .Field("_collectedTextAnimator", &CurrencyManager::_collectedTextAnimator)
      .Field("_collectedStonesSum", &CurrencyManager::_collectedStonesSum)
      .Field("_collectedStonesSumZeroDelay", &CurrencyManager::_collectedStonesSumZeroDelay)
      .Property("StoneCost", &CurrencyManager::StoneCost)
      .Property("CurrentMoney", &CurrencyManager::CurrentMoney)
      .Property("CurrentStones", &CurrencyManager::CurrentStones)
      .Method("ModifyMoney", &CurrencyManager::ModifyMoney)
      .Method("ModifyStones", &CurrencyManager::ModifyStones)
      .Method("ExchangeStones", &CurrencyManager::ExchangeStones);
}
HOST_REGISTER_COMPONENT(CurrencyManager)

}  // namespace game
