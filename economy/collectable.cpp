// A pickup that homes in on the digger after its delay and pays once on arrival: a stone
// goes onto the digger's stack, a coin credits its value.
#include "economy/collectable.h"

#include "digger/dig.h"
#include "economy/currency_manager.h"

namespace game {

namespace {
constexpr const char* kSpinState = "Coin360";
}

void Collectable::Collect() {
  // A pickup already on its way out has paid or been collected.
  if (Object().DestroyPending()) return;
  if (CurrencyManager* wallet = CurrencyManager::Instance()) wallet->ModifyMoney(static_cast<float>(_value));
  host::scene::Destroy(Object());
}

void Collectable::OnCreate() {
  // Run-time values, never taken from the scene: the spawner gives a coin its value, the
  // first frame picks the target.
  if (!_coinValueGiven) _coinValue = 0;
  _targetTransform.Reset();
  _homing = false;
}

void Collectable::OnFirstFrame() {
  if (Dig* dig = Dig::Instance()) _targetTransform = &dig->Object();
  // A random start in the spin cycle, so pickups made together do not turn in step.
  if (host::Animator* animator = _animator.Get()) animator->Play(kSpinState, 0, host::random::Range(0.0f, 1.0f));
}

void Collectable::OnFrame() {
  if (_suckDelay > 0) {
    _suckDelay -= host::time::Delta();
    return;
  }
  host::SceneObject* target = _targetTransform.Get();
  if (!target || Object().DestroyPending()) return;
  if (!_homing) StartHoming();

  host::Vec3 goal = target->Position();
  host::Vec3 position = host::StepToward(Object().Position(), goal, _suckSpeed * host::time::Delta());
  Object().SetPosition(position);
  if (position != goal) return;

  if (_isCoin) {
    if (CurrencyManager* wallet = CurrencyManager::Instance()) wallet->ModifyMoney(_coinValue);
    host::audio::Play(host::Sound::CoinLanded);
  } else if (Dig* dig = Dig::Instance()) {
    dig->AddStone();
  }
  host::scene::Destroy(Object());
}

// From here on the pickup goes only where its homing puts it, in a straight line at its
// speed: gravity would pull it off that line, the ground would push it back and other
// pickups would knock it aside, and those contacts cost more than all the rest of its flight.
void Collectable::StartHoming() {
  _homing = true;
  if (host::RigidBody* body = Object().GetComponent<host::RigidBody>()) {
    body->SetKinematic(true);
    body->SetSolid(false);
  }
}

void Collectable::Reflect(host::TypeBuilder<Collectable>& t) {
  t.Field("_value", &Collectable::_value)
      .Field("_suckDelay", &Collectable::_suckDelay)
      .Field("_suckSpeed", &Collectable::_suckSpeed)
      .Field("_targetTransform", &Collectable::_targetTransform)
      .Field("_isCoin", &Collectable::_isCoin)
      .Field("CoinValue", &Collectable::_coinValue)
      .Field("_animator", &Collectable::_animator)
      .Property("CoinValue", &Collectable::CoinValue)
      .Method("Collect", &Collectable::Collect);
}
HOST_REGISTER_COMPONENT(Collectable)

}  // namespace game
