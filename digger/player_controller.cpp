// The drag joystick. Where the finger first touches, the base image is placed; the knob
// follows the finger within the travel radius. While the finger is down the drag direction
// steers the digger and the knob's deflection sets its speed factor; lifting the finger
// stops the digger and parks both images off screen.
#include "digger/player_controller.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <string_view>

#include "digger/dig.h"

namespace game {

namespace {
host::SingletonCache<PlayerController> gPlayerInstance;

constexpr int kTargetFrameRate = 60;
// Share of the screen's shorter side used as the knob's travel radius.
constexpr float kPortraitBorderShare = 0.17f;
constexpr float kLandscapeBorderShare = 0.1f;
// The factor jumps to this as soon as the knob leaves the base.
constexpr float kKick = 0.4f;
// Off screen on any screen smaller than 4000 pixels each way.
constexpr host::Vec3 kParked{4000.0f, 4000.0f, 0.0f};

void PlaceIfSet(const host::Ref<host::ScreenElement>& element, host::Vec3 at) {
  if (host::ScreenElement* e = element.Get()) e->SetScreenPosition(at);
}

host::Vec3 PositionOf(const host::Ref<host::ScreenElement>& element, host::Vec3 fallback) {
  const host::ScreenElement* e = element.Get();
  return e ? e->ScreenPosition() : fallback;
}

// The frame counter: the whole frames per second of the last real frame. A frame of no
// measurable length shows nothing new rather than dividing by zero.
void ShowFrameRate(host::TextLabel& label) {
  const float dt = host::time::UnscaledDelta();
  if (!(dt > 0.0f)) return;
  const float fps = 1.0f / dt;
  const int32_t whole = fps >= static_cast<float>(INT_MAX) ? INT_MAX : static_cast<int32_t>(fps);
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, whole).ptr;
  label.SetText(std::string_view(digits, static_cast<size_t>(end - digits)));
}
}  // namespace

PlayerController* PlayerController::Instance() { return gPlayerInstance.Get(); }

void PlayerController::OnFirstFrame() {
  host::time::SetTargetFrameRate(kTargetFrameRate);
  const int width = host::input::ScreenWidth();
  const int height = host::input::ScreenHeight();
  if (width < height) _joystickBorder = static_cast<float>(width) * kPortraitBorderShare;
  if (height < width) _joystickBorder = static_cast<float>(height) * kLandscapeBorderShare;
  // A square screen keeps the scene's radius; a scene that gives none would leave the knob
  // pinned to the base and the digger unable to walk, so it gets the landscape share.
  if (!(_joystickBorder > 0.0f)) _joystickBorder = static_cast<float>(std::min(width, height)) * kLandscapeBorderShare;
}

void PlayerController::OnFrame() {
  if (host::TextLabel* fps = _fpsText.Get()) ShowFrameRate(*fps);

  Dig* dig = _playerDig.Get();
  const host::Vec3 pointer = host::input::PointerPosition();

  if (host::input::PointerWentDown()) {
    _currentTapPoint = pointer;
    PlaceIfSet(_startTouchTransform, pointer);
    PlaceIfSet(_currentTouchTransform, pointer);
  }

  if (host::input::PointerHeld()) {
    const host::Vec3 base = PositionOf(_startTouchTransform, _currentTapPoint);
    const host::Vec3 knob = PositionOf(_currentTouchTransform, base);
    const host::Vec3 n = (pointer - _currentTapPoint).Normalized();
    if (dig) {
      dig->Move(host::Vec3(n.x, 0.0f, n.y));
      // Uses the knob as it stood before this frame's update, so the factor lags a frame.
      const float border2 = _joystickBorder * _joystickBorder;
      const float deflection = border2 > 0.0f ? (base - knob).SqrMagnitude() / border2 : 0.0f;
      const float kick = base == knob ? 0.0f : kKick;
      dig->SetJoystickModifier(std::min(1.0f, deflection + kick));
    }
    const float border = _joystickBorder > 0.0f ? _joystickBorder : 0.0f;
    if ((pointer - base).SqrMagnitude() < border * border) {
      PlaceIfSet(_currentTouchTransform, pointer);
    } else {
      PlaceIfSet(_currentTouchTransform, base + n * border);
    }
  }

  if (host::input::PointerWentUp()) {
    if (dig) dig->Stop();
    PlaceIfSet(_currentTouchTransform, kParked);
    PlaceIfSet(_startTouchTransform, kParked);
    if (dig) dig->SetJoystickModifier(0.0f);
  }
}

void PlayerController::Reflect(host::TypeBuilder<PlayerController>& t) {
  t.Field("_playerDig", &PlayerController::_playerDig)
      .Field("_currentTapPoint", &PlayerController::_currentTapPoint)
      .Field("_startTouchTransform", &PlayerController::_startTouchTransform)
      .Field("_currentTouchTransform", &PlayerController::_currentTouchTransform)
      .Field("_joystickBorder", &PlayerController::_joystickBorder)
      .Field("_fpsText", &PlayerController::_fpsText)
      .Field("_farIslandsInvisible", &PlayerController::_farIslandsInvisible)
      .Property("FarIslandsInvisible", &PlayerController::FarIslandsInvisible);
}
HOST_REGISTER_COMPONENT(PlayerController)

}  // namespace game
