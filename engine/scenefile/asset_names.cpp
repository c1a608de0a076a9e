#include "engine/scenefile/asset_names.h"

#include <string_view>
#include <vector>

#include "engine/render/meshes.h"
#include "engine/render/render_model.h"
#include "engine/scenefile/field_json.h"
#include "engine/ui/atlas.h"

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

// Sprites are drawn into the interface atlas, which is built at its first use (here, the
// first scene that names one).
std::vector<std::string_view> SpriteNames() {
  std::vector<std::string_view> names;
  for (const ui::Sprite& s : ui::Atlas::Get().Sprites()) names.push_back(s.name);
  return names;
}

void Check(AssetKind kind, const std::string& name, bool emptyIsNone, const std::string& pointer) {
  if (name.empty() && emptyIsNone) return;
  const std::vector<std::string_view> names = kind == AssetKind::Mesh       ? render::MeshNames()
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
