#pragma once
// Asset names in fields: a field that names a mesh, a material or a sprite (host::AssetKind)
// must name one the game has, or the scene is refused where the name is written. Without
// this check an unknown name draws as a box, a plain colour or nothing, without a word.
#include <string>
#include <string_view>
#include <vector>

#include "engine/scenefile/json_doc.h"
#include "host/reflect.h"

namespace engine {

// Checks the names held by field `field` (a text, an asset, or a list of either) at `address`.
// Throws JsonFault at `pointer` (or the list entry's place) naming the unknown name and the
// known ones. Empty asset fields mean "none" and pass; an empty text is an unknown name.
void CheckAssetNames(const host::FieldDesc& field, void* address, const std::string& pointer);
// The same for a field read from `at`, a value of a JsonDoc, whose pointer is spelt out only
// for a fault.
void CheckAssetNames(const host::FieldDesc& field, void* address, JsonValue at);

// The sprite names a scene may use: the pictures of the interface atlas.
const std::vector<std::string_view>& SpriteNames();

}  // namespace engine
