#pragma once
// A stone or coin pickup: thrown out under physics, then homes in on the digger and pays
// out on arrival.
#include "host/host.h"

namespace game {

class Collectable : public host::Component {
 public:
  float CoinValue() const { return _coinValue; }
  void SetCoinValue(float value) {
    _coinValue = value;
    _coinValueGiven = true;
  }
  void Collect();

  void OnCreate() override;
  void OnFirstFrame() override;
  void OnFrame() override;
  static void Reflect(host::TypeBuilder<Collectable>& t);

 private:
  int _value = 0;
  float _suckDelay = 0;
  float _suckSpeed = 0;
  host::Ref<host::SceneObject> _targetTransform;
  bool _isCoin = false;
  float _coinValue = 0;
  host::Ref<host::Animator> _animator;
  // Set by SetCoinValue: a spawner may give the value before the copy's OnCreate (a copy
  // whose component is switched off is created later), and that value is kept.
  bool _coinValueGiven = false;
  bool _homing = false;  // its body has been handed to the homing

  void StartHoming();
};

}  // namespace game
