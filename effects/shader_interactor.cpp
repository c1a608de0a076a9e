#include "effects/shader_interactor.h"

#include <algorithm>

namespace game {

ShaderInteractor::ShaderInteractor() : positions(kMaxObjects) {}

// Exactly 100 zero entries, whatever a scene lists: the frame writes and publishes all 100.
// Assigning keeps the array made at construction (its capacity never shrinks).
void ShaderInteractor::OnCreate() { positions.assign(kMaxObjects, host::Vec4(0, 0, 0, 0)); }

void ShaderInteractor::OnFrame() {
  // The shader array has 100 slots: a longer list publishes its first 100 objects.
  const size_t count = std::min(objects.size(), static_cast<size_t>(kMaxObjects));
  for (size_t i = 0; i < count; ++i) {
    // An object that has gone keeps its last published position.
    if (const host::SceneObject* o = objects[i].Get()) positions[i] = host::Vec4(o->Position(), 0);
  }
  host::shader::SetGlobalFloat("_PositionArray", static_cast<float>(count));
  host::shader::SetGlobalVectorArray("_Positions", positions.data(), kMaxObjects);
}

void ShaderInteractor::Reflect(host::TypeBuilder<ShaderInteractor>& t) {
  t.Field("objects", &ShaderInteractor::objects).Field("positions", &ShaderInteractor::positions);
}
HOST_REGISTER_COMPONENT(ShaderInteractor)

}  // namespace game
