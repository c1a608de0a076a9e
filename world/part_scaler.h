#pragma once
// A burst of loose parts: pushed up with a random force and spin a moment after start,
// slowed to a standstill over a set time, then shrunk until they vanish.
#include <vector>

#include "host/host.h"

namespace game {

class PartScaler : public host::Component {
 public:
  void OnCreate() override;
  void OnFrame() override;
  static void Reflect(host::TypeBuilder<PartScaler>& t);

 private:
  std::vector<host::Ref<host::RigidBody>> _partsList;
  float _rescaleSpeed = 0;
  float _rescaleDelay = 0;
  static constexpr float kPushDelay = 0.05f;  // every scaler pushes its parts this long after it starts
  float _initTimer = kPushDelay;
  float _minForce = 0;
  float _maxForce = 0;
  float _minTorque = 0;
  float _maxTorque = 0;
};

}  // namespace game
