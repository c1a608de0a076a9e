#pragma once
// The game's procedural low-poly meshes, built on the CPU once and shared by every renderer
// that names them. Vertex colours carry the model's own colours; a renderer's colour
// multiplies them (white parts take the renderer's colour as they are).
#include <cstdint>
#include <string_view>
#include <vector>

#include "host/math.h"

namespace engine::render {

struct MeshVertex {
  float position[3];
  float normal[3];
  float color[4];
  float bend;  // 0 at a grass blade's root, 1 at its tip; 0 elsewhere
};

struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
  host::Vec3 boundsMin, boundsMax;
  // The last indices draw the flat face the mesh stands on (at boundsMin.y, facing down):
  // an instance seen from above its bottom never shows it. 0: the mesh has no such face.
  uint32_t bottomIndices = 0;
};

// The mesh of a name listed in render_model.h; unknown names give the box.
const MeshData& ProceduralMesh(std::string_view name);
bool IsKnownMesh(std::string_view name);
const std::vector<std::string_view>& MeshNames();

}  // namespace engine::render
