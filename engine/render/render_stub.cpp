// Placeholder until the render model lands.
#include "host/render.h"

namespace host {
namespace render {
Camera* MainCamera() { return nullptr; }
}  // namespace render
namespace shader {
void SetGlobalFloat(std::string_view, float) {}
void SetGlobalVector(std::string_view, Vec4) {}
void SetGlobalVectorArray(std::string_view, const Vec4*, int) {}
void SetGlobalTexture(std::string_view, const RenderTexture&) {}
}  // namespace shader
namespace terrain {
bool HasActive() { return false; }
float SampleHeight(Vec3) { return 0; }
}  // namespace terrain
}  // namespace host
