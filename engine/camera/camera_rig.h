#pragma once
// Keeps a camera rig over its target: the rig's object follows the target's position (not
// its rotation), so camera objects placed under the rig keep their view while the target
// turns. Smoothing is the renderer's: it blends when the active camera changes.
#include "host/host.h"

namespace engine {

class CameraRig : public host::Component {
 public:
  void OnFirstFrame() override;
  void OnFrame() override;
  static void Reflect(host::TypeBuilder<CameraRig>& t);

  host::Ref<host::SceneObject> target;
  host::Vec3 offset;        // world offset from the target
  float followSpeed = 0;    // units per second; 0 or less snaps to the target every frame
};

}  // namespace engine
