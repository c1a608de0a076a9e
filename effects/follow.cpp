#include "effects/follow.h"

#include "digger/dig.h"

namespace game {

void Follow::OnFrame() {
  const Dig* dig = Dig::Instance();
  if (!dig || !dig->IsWalking()) return;
  const host::SceneObject* followed = _followTransform.Get();
  if (!followed) return;

  host::SceneObject& self = Object();
  const host::Vec3 toward = followed->Position() - self.Position();
  // Standing exactly on the followed object gives no direction to face: keep the last one.
  if (toward.SqrMagnitude() > 0) self.SetRotation(host::Quat::LookRotation(toward, host::Vec3::Up()));

  const host::Vec3 behind = followed->TransformPoint(host::Vec3(0, 0, -_shift));
  self.SetPosition(host::StepToward(self.Position(), behind, kSpeed * host::time::Delta()));
}

void Follow::Reflect(host::TypeBuilder<Follow>& t) {
  t.Field("_followTransform", &Follow::_followTransform).Field("_shift", &Follow::_shift);
}
HOST_REGISTER_COMPONENT(Follow)

}  // namespace game
