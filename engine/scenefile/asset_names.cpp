/*
 * Compares the names a field holds with the known meshes, materials or sprites and throws
 * JsonFault at the first one not found. Both CheckAssetNames overloads run the same CheckValue,
 * which goes down through lists to the single names and hands each to Check. The place travels
 * along as a template parameter, either a written pointer or a JsonValue, and the PointerOf and
 * Entry overloads hide the difference.
 */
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
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const std::vector<std::string_view> names = {
      "white",         "panel",         "button",        "circle",        "ring",     "knob",     "coin_icon",
      "stone_icon",    "hand",          "gear",          "arrow_right",   "arrow_up", "arrow_up_right",
      "shovel_0",      "shovel_1",      "shovel_2",      "shovel_3",      "shovel_back_0",
      "shovel_back_1", "shovel_back_2", "shovel_back_3"};
  return names;
}

namespace {

// A place as a pointer already written, or as a JsonDoc value's, worked out for a fault.
const std::string& PointerOf(const std::string& pointer) { return pointer; }
std::string PointerOf(JsonValue at) { return at.pointer(); }
std::string Entry(const std::string& pointer, size_t k) { return pointer + "/" + std::to_string(k); }
// When the value has no entry k, the place stays at the value itself, so a fault still points
// somewhere that exists.
JsonValue Entry(JsonValue at, size_t k) { return at.is_array() && k < at.size() ? at[k] : at; }

template <class Place>
void Check(AssetKind kind, const std::string& name, bool emptyIsNone, const Place& place) {
  if (name.empty() && emptyIsNone) return;
  // Whatever is neither mesh nor material is looked up among the sprites, so None must be turned
  // away before this point, as both CheckAssetNames overloads do.
  const std::vector<std::string_view>& names = kind == AssetKind::Mesh       ? render::MeshNames()
                                               : kind == AssetKind::Material ? render::MaterialNames()
                                                                             : SpriteNames();
  for (std::string_view n : names)
    if (n == name) return;
  std::string known;
  for (std::string_view n : names) known += (known.empty() ? "" : ", ") + std::string(n);
  throw JsonFault{PointerOf(place), "unknown " + std::string(KindName(kind)) + " \"" + name + "\" (one of " + known + ")"};
}

template <class Place>
void CheckValue(AssetKind kind, const host::TypeDesc& type, void* address, const Place& place) {
  switch (type.kind) {
    case host::FieldKind::String: Check(kind, *static_cast<std::string*>(address), false, place); break;
    case host::FieldKind::Asset: Check(kind, static_cast<host::AssetRef*>(address)->name, true, place); break;
    case host::FieldKind::List:
      // The kind belongs to the whole field and is passed down unchanged, while the place grows by
      // the index: the third name of a list at "/names" is reported at "/names/2". Lists of lists
      // work by the same recursion.
      for (size_t k = 0; k < type.listSize(address); ++k)
        CheckValue(kind, *type.element, type.listAt(address, k), Entry(place, k));
      break;
    default: break;
  }
}

}  // namespace

void CheckAssetNames(const host::FieldDesc& field, void* address, const std::string& pointer) {
  // None marks a field whose text is not an asset name, so its value is not looked at.
  if (field.names == AssetKind::None) return;
  CheckValue(field.names, *field.type, address, pointer);
}

void CheckAssetNames(const host::FieldDesc& field, void* address, JsonValue at) {
  if (field.names == AssetKind::None) return;
  CheckValue(field.names, *field.type, address, at);
}

}  // namespace engine
