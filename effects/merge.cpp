#include "effects/merge.h"

namespace game {

namespace {
// The merge line sits this far below the ground under the object.
constexpr float kBelowGround = 0.15f;
}

void Merge::OnCreate() {
  _propBlock = host::MaterialPropertyBlock();
  length = 0;  // a runtime value, never taken from the scene
  _renderer = GetComponent<host::Renderer>();
}

void Merge::OnFrame() {
  host::RaycastHit hit;
  // Nothing below keeps the last height.
  if (host::physics::Raycast(Object().Position(), host::Vec3::Down(), -1.0f, host::physics::kDefaultRaycastLayers, hit))
    length = hit.point.y - kBelowGround;
  if (host::Renderer* renderer = _renderer.Get()) {
    renderer->GetPropertyBlock(_propBlock);
    _propBlock.SetFloat("_MergeY", length);
    renderer->SetPropertyBlock(_propBlock);
  }
}

void Merge::Reflect(host::TypeBuilder<Merge>& t) {
  t.Field("_renderer", &Merge::_renderer).Field("length", &Merge::length).Property("length", &Merge::Length);
}
HOST_REGISTER_COMPONENT(Merge)

}  // namespace game
