/*
 * Both balances are loaded from the store at the first frame. From then on ModifyMoney and
 * ModifyStones each clamp at zero, refresh the label and save in one step, and ExchangeStones is
 * built from those two calls.
 */
#pragma once
// The player's wallet of money and stones: labels, write-through to the store, and the
// collected-stones popup.
#include "host/host.h"

namespace game {

class CurrencyManager : public host::Component {
 public:
  static CurrencyManager* Instance();

  float CurrentMoney() const { return _currentMoney; }
  // Changes memory alone: the label and the store keep the old balance until the next ModifyMoney.
  void SetCurrentMoney(float value) { _currentMoney = value; }
  float CurrentStones() const { return _currentStones; }
  void SetCurrentStones(float value) { _currentStones = value; }
  float StoneCost() const { return _stoneCost; }

  void ModifyMoney(float amount);
  void ModifyStones(float amount);
  void ExchangeStones();

  void OnCreate() override;
  void OnFirstFrame() override;
  void OnFrame() override;
  static void Reflect(host::TypeBuilder<CurrencyManager>& t);

 private:
  float _currentMoney = 0;
  host::Ref<host::TextLabel> _moneyText;
  float _currentStones = 0;
  host::Ref<host::TextLabel> _stonesText;
  float _stoneCost = 0;
  host::Ref<host::TextLabel> _collectedText;
  host::Ref<host::Animator> _collectedTextAnimator;
  int _collectedStonesSum = 0;
  float _collectedStonesSumZeroDelay = 0;
};

}  // namespace game
