/*
 * Rotates by speed times frame time, so 40 gives 40 degrees a second at any frame rate.
 */
#include "effects/turn_around_script.h"

namespace game {

void TurnAroundScript::OnFrame() { Object().RotateLocal(host::Vec3::Up(), turnSpeed * host::time::Delta()); }

void TurnAroundScript::Reflect(host::TypeBuilder<TurnAroundScript>& t) {
  t.Field("turnSpeed", &TurnAroundScript::turnSpeed);
}
HOST_REGISTER_COMPONENT(TurnAroundScript)

}  // namespace game
