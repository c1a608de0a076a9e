/*
 * Holds the rig's object at its target's position plus offset, jumping there on the first frame
 * and then following by followSpeed.
 */
#include "engine/camera/camera_rig.h"

namespace engine {

void CameraRig::OnFirstFrame() {
  // Ignores followSpeed, so a slow rig does not begin by travelling to its target.
  if (host::SceneObject* t = target.Get()) Object().SetPosition(t->Position() + offset);
}

void CameraRig::OnFrame() {
  host::SceneObject* t = target.Get();
  if (!t) return;
  const host::Vec3 goal = t->Position() + offset;
  if (followSpeed <= 0) {
    Object().SetPosition(goal);
  } else {
    // Speed 5 over a 0.02 s frame gives 0.1 units.
    Object().SetPosition(host::StepToward(Object().Position(), goal, followSpeed * host::time::Delta()));
  }
}

void CameraRig::Reflect(host::TypeBuilder<CameraRig>& t) {
  t.Field("target", &CameraRig::target).Field("offset", &CameraRig::offset).Field("followSpeed", &CameraRig::followSpeed);
}
HOST_REGISTER_COMPONENT(CameraRig)

}  // namespace engine
