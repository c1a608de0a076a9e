#pragma once
// Whether a drawn instance's bottom face is turned away from the eye, so that its triangles can
// be left out without changing a pixel: back faces are never drawn.
#include <cmath>

#include "engine/render/render_model.h"

namespace engine::render {

// m: the instance's world matrix as three axis columns, each followed by one coordinate of
// the translation (x axis, t.x, y axis, t.y, z axis, t.z). bottomY: the face's height in the
// mesh, which faces down. True only when the instance stands upright (its bottom level, the
// mesh above it, not mirrored) with the eye clearly above that bottom or, seen in parallel
// projection, looking down; anything else may show the face.
inline bool BottomTurnedAway(const float* m, float bottomY, const CameraView& view) {
  if (m[1] != 0 || m[9] != 0 || !(m[5] > 0)) return false;
  const float det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[4] * (m[1] * m[10] - m[2] * m[9]) +
                    m[8] * (m[1] * m[6] - m[2] * m[5]);
  if (!(det > 0)) return false;
  if (view.orthographic) return (view.rotation * host::Vec3::Forward()).y < -1e-3f;
  const float bottom = m[7] + m[5] * bottomY;
  return view.position.y - bottom > 0.01f + 1e-4f * std::fabs(bottom);
}

}  // namespace engine::render
