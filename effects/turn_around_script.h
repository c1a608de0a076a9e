#pragma once
// Spins its object about its own up axis.
#include "host/host.h"

namespace game {

class TurnAroundScript : public host::Component {
 public:
  void OnFrame() override;
  static void Reflect(host::TypeBuilder<TurnAroundScript>& t);

  float turnSpeed = 40;  // degrees per second
};

}  // namespace game
