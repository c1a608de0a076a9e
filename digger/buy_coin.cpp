// A flying coin of an island purchase: moves straight to its destination at its own speed
// and, on arrival, goes back to the digger's pool and hides.
#include "digger/buy_coin.h"

#include "digger/dig.h"

namespace game {

void BuyCoin::OnCreate() { _destination = host::Vec3::Zero(); }  // set when the coin is shot

void BuyCoin::OnFrame() {
  host::SceneObject& self = Object();
  const host::Vec3 next = host::StepToward(self.Position(), _destination, _speed * host::time::Delta());
  self.SetPosition(next);
  if (next == _destination) {
    if (Dig* digger = Dig::Instance()) digger->ReturnToPool(this);
    self.SetActive(false);
  }
}

void BuyCoin::Reflect(host::TypeBuilder<BuyCoin>& t) {
  t.Field("Destination", &BuyCoin::_destination).Field("_speed", &BuyCoin::_speed);
}
HOST_REGISTER_COMPONENT(BuyCoin)

}  // namespace game
