#pragma once
// Keeps the grass effect camera hovering over a followed object and publishes its render
// target, orthographic size and position to the shaders.
#include "host/host.h"

namespace game {

class SetInteractiveShaderEffects : public host::Component {
 public:
  void OnCreate() override;
  void OnFrame() override;
  static void Reflect(host::TypeBuilder<SetInteractiveShaderEffects>& t);

 private:
  host::RenderTexture rt;
  host::Ref<host::SceneObject> target;
};

}  // namespace game
