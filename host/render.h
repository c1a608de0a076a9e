#pragma once
// What game code tells the renderer: cameras, per-renderer material properties, global
// shader parameters, and terrain heights.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/component.h"
#include "host/math.h"
#include "host/reflect.h"

namespace host {

using RenderTexture = AssetRef;

class Camera : public Component {
 public:
  virtual bool Orthographic() const = 0;
  virtual float OrthographicSize() const = 0;  // half the view height, world units
  virtual void SetOrthographicSize(float size) = 0;
  virtual float FieldOfView() const = 0;  // vertical, degrees
};

// Per-renderer material values laid over the shared material. Reused without allocating
// once its names are known.
class MaterialPropertyBlock {
 public:
  void Clear() { floats_.clear(); }
  void SetFloat(std::string_view name, float value);
  bool GetFloat(std::string_view name, float& value) const;
  const std::vector<std::pair<std::string, float>>& Floats() const { return floats_; }

 private:
  std::vector<std::pair<std::string, float>> floats_;
};

// Draws its object's mesh. Switching the component off hides the mesh only.
class Renderer : public Component {
 public:
  virtual void GetPropertyBlock(MaterialPropertyBlock& block) const = 0;
  virtual void SetPropertyBlock(const MaterialPropertyBlock& block) = 0;
};

namespace render {
// The camera that draws the player's view, or nullptr.
Camera* MainCamera();
}  // namespace render

namespace shader {
void SetGlobalFloat(std::string_view name, float value);
void SetGlobalVector(std::string_view name, Vec4 value);
void SetGlobalVectorArray(std::string_view name, const Vec4* values, int count);
void SetGlobalTexture(std::string_view name, const RenderTexture& texture);
}  // namespace shader

namespace terrain {
// Whether the scene has an active terrain, and its height at a world point, measured from
// the terrain's own base.
bool HasActive();
float SampleHeight(Vec3 world);
}  // namespace terrain

}  // namespace host
