#include "engine/scenefile/asset_names.h"

#include <string_view>
#include <vector>

#include "engine/render/meshes.h"
#include "engine/render/render_model.h"
#include "engine/scenefile/field_json.h"

namespace engine {

namespace {

using host::AssetKind;

const char* KindName(AssetKind kind) {
  switch (kind) {
    case AssetKind::Mesh: return "mesh";
    case AssetKind::Material: return "material";
    case AssetKind::Sprite: return "sprite";
    case AssetKind::None: break;
  }
  return "asset";
}

}  // namespace

// The interface atlas's pictures, named here so a load need not draw the atlas to check a
// name (a test holds the two lists equal).
const std::vector<std::string_view>& SpriteNames() {
  static const std::vector<std::string_view> names = {
      "white",         "panel",         "button",        "circle",        "ring",     "knob",     "coin_icon",
      "stone_icon",    "hand",          "gear",          "arrow_right",   "arrow_up", "arrow_up_right",
      "shovel_0",      "shovel_1",      "shovel_2",      "shovel_3",      "shovel_back_0",
      "shovel_back_1", "shovel_back_2", "shovel_back_3"};
  return names;
}

namespace {

void Check(AssetKind kind, const std::string& name, bool emptyIsNone, const std::string& pointer) {
  if (name.empty() && emptyIsNone) return;
  const std::vector<std::string_view>& names = kind == AssetKind::Mesh       ? render::MeshNames()
                                               : kind == AssetKind::Material ? render::MaterialNames()
                                                                             : SpriteNames();
  for (std::string_view n : names)
    if (n == name) return;
  std::string known;
  for (std::string_view n : names) known += (known.empty() ? "" : ", ") + std::string(n);
  throw JsonFault{pointer, "unknown " + std::string(KindName(kind)) + " \"" + name + "\" (one of " + known + ")"};
}

void CheckValue(AssetKind kind, const host::TypeDesc& type, void* address, const std::string& pointer) {
  switch (type.kind) {
    case host::FieldKind::String: Check(kind, *static_cast<std::string*>(address), false, pointer); break;
    case host::FieldKind::Asset: Check(kind, static_cast<host::AssetRef*>(address)->name, true, pointer); break;
    case host::FieldKind::List:
      for (size_t k = 0; k < type.listSize(address); ++k)
        CheckValue(kind, *type.element, type.listAt(address, k), pointer + "/" + std::to_string(k));
      break;
    default: break;
  }
}

}  // namespace

void CheckAssetNames(const host::FieldDesc& field, void* address, const std::string& pointer) {
  if (field.names == AssetKind::None) return;
  CheckValue(field.names, *field.type, address, pointer);
}

}  // namespace engine
