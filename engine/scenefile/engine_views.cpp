// Engine views that tools print by name (digsim's "inspect" step).
#include "engine/core/engine.h"
#include "engine/render/render_model.h"
#include "engine/scenefile/field_json.h"
#include "engine/scenefile/inspectors.h"

namespace engine {

namespace {

nlohmann::json Vec4Json(const host::Vec4& v) {
  return nlohmann::json::array({FloatJson(v.x), FloatJson(v.y), FloatJson(v.z), FloatJson(v.w)});
}

// Every global shader parameter set so far: floats as numbers, vectors as [x,y,z,w],
// vector arrays as arrays of those, textures by name.
nlohmann::json ShaderGlobals(Engine& engine) {
  nlohmann::json out = nlohmann::json::object();
  auto* model = engine.Find<render::RenderModel>();
  if (!model) return out;
  for (const auto& [name, p] : model->Globals()) {
    switch (p.kind) {
      case render::ParamKind::Float: out[name] = FloatJson(p.f); break;
      case render::ParamKind::Vector: out[name] = Vec4Json(p.v); break;
      case render::ParamKind::VectorArray: {
        nlohmann::json a = nlohmann::json::array();
        for (const auto& v : p.array) a.push_back(Vec4Json(v));
        out[name] = a;
        break;
      }
      case render::ParamKind::Texture: out[name] = p.texture.name; break;
    }
  }
  return out;
}

}  // namespace

ENGINE_REGISTER_INSPECTOR(shaderGlobals, ShaderGlobals)

}  // namespace engine
