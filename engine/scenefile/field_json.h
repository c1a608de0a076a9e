#pragma once
// Field values of registered components read from JSON and written back as JSON, by the
// registry's type descriptions. Shared by the scene loader and digsim.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/scenefile/json_doc.h"
#include "host/reflect.h"

namespace engine {

class Scene;

// A fault at a place of a JSON document: a JSON pointer and what is wrong there.
struct JsonFault {
  std::string pointer;
  std::string message;
};

// Called for every object or component reference met while reading a value, with the
// reference's text ("" for none; otherwise the string inside the JSON value read, which
// lives as long as that value) and its place. The loader resolves them once every object
// exists; digsim resolves them at once.
using RefHandler =
    std::function<void(void* address, const host::TypeDesc& type, std::string_view text, const std::string& pointer)>;
// The same for a value of a JsonDoc: the place is the reference's own value.
using DocRefHandler = std::function<void(void* address, const host::TypeDesc& type, std::string_view text, JsonValue at)>;

// Writes JSON value `v` into the field at `address` of type `type`. Throws JsonFault.
void ReadFieldValue(const host::TypeDesc& type, void* address, const nlohmann::json& v, const std::string& pointer,
                    const RefHandler& refs);
// The same from a JsonDoc, whose values know their place: pointers are spelt out only for a
// fault.
void ReadFieldValue(const host::TypeDesc& type, void* address, JsonValue v, const DocRefHandler& refs);

// The field's value as JSON: numbers, arrays for vectors, enum names, references as paths
// ("path#Type" for components), lists as arrays and records as objects.
nlohmann::json FieldValueToJson(const host::TypeDesc& type, void* address, const Scene& scene);

// A registered operation's argument from JSON, or a property's value to JSON.
host::Value ArgumentFromJson(host::FieldKind kind, const nlohmann::json& v, const Scene& scene, const std::string& pointer);
nlohmann::json ValueToJson(const host::Value& v, const Scene& scene);

// A 32-bit float as the JSON number with the shortest text that reads back as the same float
// (null for NaN and infinities).
nlohmann::json FloatJson(float f);

// Sets an object or component reference field to `object` or `component`.
void AssignReference(void* address, const host::TypeDesc& type, host::SceneObject* object, host::Component* component);

// "a string", "true", "an array of 2" ... for messages.
std::string DescribeJson(const nlohmann::json& v);
std::string DescribeJson(JsonValue v);

// Vec3 from a 3-number array. Throws JsonFault.
host::Vec3 Vec3FromJson(const nlohmann::json& v, const std::string& pointer);
host::Vec3 Vec3FromJson(JsonValue v);
nlohmann::json Vec3Json(host::Vec3 v);

}  // namespace engine
