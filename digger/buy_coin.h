#pragma once
// A purely visual coin lent out by the digger's pool: flies straight to its destination and
// goes back to the pool on arrival.
#include "host/host.h"

namespace game {

class BuyCoin : public host::Component {
 public:
  host::Vec3 Destination() const { return _destination; }
  void SetDestination(host::Vec3 d) { _destination = d; }

  void OnCreate() override;
  void OnFrame() override;
  static void Reflect(host::TypeBuilder<BuyCoin>& t);

 private:
  host::Vec3 _destination;
  float _speed = 0;
};

}  // namespace game
