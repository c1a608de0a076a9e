#pragma once
// What a mesh renderer's drawn instance was made from, kept with the instance while the
// renderer's block of the shown list stays unmoved (its box's stamp unchanged): the renderer
// can be drawn from the kept instance while all of this is the same to the bit. The object's
// place is not here: any move above or at the renderer changes the block's stamp.
#include <cstring>
#include <string_view>

#include "engine/render/render_model.h"

namespace engine::render {

struct KeptFrom {
  const MeshRenderer* renderer = nullptr;  // nullptr: nothing kept
  host::Color color;
  float mergeY = 0;
  bool shadow = false;

  // mergeY: the ground merge height the instance carries, as the renderer would give it now.
  static KeptFrom Of(const MeshRenderer& r, float mergeY) { return {&r, r.color, mergeY, r.shadow}; }

  // A turning renderer is made again every frame, so its instance is never kept.
  static bool Keepable(const MeshRenderer& r) { return r.spin == 0; }

  // mesh and material: those of the group the kept instance went to.
  bool StillFor(const MeshRenderer& r, std::string_view mesh, std::string_view material, float mergeY) const {
    return renderer == &r && Keepable(r) && shadow == r.shadow && std::memcmp(&color, &r.color, sizeof color) == 0 &&
           std::memcmp(&this->mergeY, &mergeY, sizeof mergeY) == 0 && r.mesh == mesh && r.material == material;
  }
};

}  // namespace engine::render
