#pragma once
// The drag joystick: a finger drag anywhere on the screen steers the digger; also shows the
// frame counter and carries the far-islands switch.
#include "host/host.h"

namespace game {

class Dig;

class PlayerController : public host::Component {
 public:
  static PlayerController* Instance();
  bool FarIslandsInvisible() const { return _farIslandsInvisible; }

  void OnFirstFrame() override;
  void OnFrame() override;
  static void Reflect(host::TypeBuilder<PlayerController>& t);

 private:
  host::Ref<Dig> _playerDig;
  host::Vec3 _currentTapPoint;
  host::Ref<host::ScreenElement> _startTouchTransform;
  host::Ref<host::ScreenElement> _currentTouchTransform;
  float _joystickBorder = 0;
  host::Ref<host::TextLabel> _fpsText;
  bool _farIslandsInvisible = false;
};

}  // namespace game
