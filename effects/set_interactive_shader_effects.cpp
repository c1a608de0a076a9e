/*
 * Feeds the grass shaders: texture and camera size are set once at creation, while the position is
 * set every frame, after the object has moved over its target.
 */
#include "effects/set_interactive_shader_effects.h"

namespace game {

void SetInteractiveShaderEffects::OnCreate() {
  host::shader::SetGlobalTexture("_GlobalEffectRT", rt);
  // Published once: later changes of the camera's size are not followed.
  if (const host::Camera* camera = GetComponent<host::Camera>())
    host::shader::SetGlobalFloat("_OrthographicCamSize", camera->OrthographicSize());
}

void SetInteractiveShaderEffects::OnFrame() {
  host::Vec3 position = Object().Position();
  if (const host::SceneObject* followed = target.Get()) {
    const host::Vec3 over = followed->Position();
    // Only x and z follow the target; y stays the object's own, so it keeps its height. Without a
    // target it stays where it is.
    position = host::Vec3(over.x, position.y, over.z);
    Object().SetPosition(position);
  }
  host::shader::SetGlobalVector("_Position", host::Vec4(position, 0));
}

void SetInteractiveShaderEffects::Reflect(host::TypeBuilder<SetInteractiveShaderEffects>& t) {
  t.Field("rt", &SetInteractiveShaderEffects::rt).Field("target", &SetInteractiveShaderEffects::target);
}
HOST_REGISTER_COMPONENT(SetInteractiveShaderEffects)

}  // namespace game
