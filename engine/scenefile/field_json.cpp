/*
 * Turns JSON into reflected fields and call arguments, and turns both back into JSON. Reading a
 * field goes through one template, ReadValue, which serves nlohmann values and JsonDoc values
 * alike; small overloads such as Where, Below and TextOf cover what differs between them. It
 * switches on the field's kind, recurses into lists and records, and leaves references to a
 * handler given by the caller. Arguments are read by ArgumentFromJson, which looks references up
 * in the scene at once. Bad input ends in a JsonFault that carries the place and what was found
 * there.
 */
#include "engine/scenefile/field_json.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/core/float_text.h"
#include "engine/core/scene.h"
#include "engine/scenefile/scene_paths.h"

namespace engine {

namespace {
using nlohmann::json;

// Being noreturn, it lets functions with a result, such as ToInt, end in a call to it without a
// return after it.
[[noreturn]] void Fail(const std::string& pointer, std::string message) { throw JsonFault{pointer, std::move(message)}; }

// Where a value is: a JSON pointer written out as the reading goes down (nlohmann values),
// or nothing for JsonDoc values, whose pointers are worked out from the value on a fault.
struct FromValue {};

// These overload pairs are chosen by the type of the value and of its place. The FromValue
// versions of Below and RecordPlace do nothing, so reading a JsonDoc builds no pointer text on the
// way down.
const std::string& Where(const json&, const std::string& pointer) { return pointer; }
std::string Where(JsonValue v, FromValue) { return v.pointer(); }
std::string Below(const std::string& pointer, size_t k) { return pointer + "/" + std::to_string(k); }
FromValue Below(FromValue, size_t) { return {}; }
// What a reference handler receives as the place: the pointer text for nlohmann values, the value
// itself for JsonDoc values.
const std::string& RefPlace(const json&, const std::string& pointer) { return pointer; }
JsonValue RefPlace(JsonValue v, FromValue) { return v; }
// The view points into the string held by v, so it is good only while v lives unchanged.
std::string_view TextOf(const json& v) { return v.get_ref<const std::string&>(); }
std::string_view TextOf(JsonValue v) { return v.str(); }
std::string RecordPlace(const std::string& pointer, std::string_view key) { return pointer + "/" + std::string(key); }
FromValue RecordPlace(FromValue, std::string_view) { return {}; }
// Searching backwards from position 0 can match only at the start, so "//size" is a note and
// "a//b" is not.
bool IsNote(std::string_view key) { return key.rfind("//", 0) == 0; }

template <class V, class P>
float ToFloat(const V& v, const P& pointer) {
  if (!v.is_number()) Fail(Where(v, pointer), "expected a number, got " + DescribeJson(v));
  double d = v.template get<double>();
  // Tested while still a double, because converting a value beyond the float range is undefined:
  // 1e39 is refused here, 3e38 goes through.
  if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(FLT_MAX))
    Fail(Where(v, pointer), "number " + v.dump() + " is out of range for a 32-bit float");
  return static_cast<float>(d);
}

template <class V, class P>
int32_t ToInt(const V& v, const P& pointer) {
  if (v.is_number_integer()) {
    // Unsigned values are compared as uint64_t, since one above the signed 64-bit range would turn
    // negative if read as int64_t and could slip past the upper limit.
    if (v.is_number_unsigned()) {
      uint64_t u = v.template get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        Fail(Where(v, pointer), "number " + v.dump() + " is out of range for a 32-bit integer");
      return static_cast<int32_t>(u);
    }
    int64_t i = v.template get<int64_t>();
    if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max())
      Fail(Where(v, pointer), "number " + v.dump() + " is out of range for a 32-bit integer");
    return static_cast<int32_t>(i);
  }
  if (v.is_number_float()) {
    double d = v.template get<double>();
    // NaN differs from its own floor and is refused here; an infinity equals its floor and is
    // caught by the range test below.
    if (d != std::floor(d)) Fail(Where(v, pointer), "expected a whole number, got " + v.dump());
    if (d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max())
      Fail(Where(v, pointer), "number " + v.dump() + " is out of range for a 32-bit integer");
    return static_cast<int32_t>(d);
  }
  Fail(Where(v, pointer), "expected a whole number, got " + DescribeJson(v));
}

// Needs exactly n entries and writes them to out one by one, so a bad third number leaves the
// first two already written. The text in what only names the expected shape in the message.
template <class V, class P>
void Floats(const V& v, const P& pointer, float* out, size_t n, const char* what) {
  if (!v.is_array() || v.size() != n)
    Fail(Where(v, pointer), std::string("expected ") + what + " as an array of " + std::to_string(n) +
                                " numbers, got " + DescribeJson(v));
  for (size_t k = 0; k < n; ++k) out[k] = ToFloat(v[k], Below(pointer, k));
}

template <class V, class P>
host::Vec3 Vec3From(const V& v, const P& pointer) {
  float f[3];
  Floats(v, pointer, f, 3, "a vector");
  return {f[0], f[1], f[2]};
}

json FloatArray(std::initializer_list<float> fs) {
  json a = json::array();
  for (float f : fs) a.push_back(FloatJson(f));
  return a;
}

// Joins the object's path and the component's type name with "#", the form in which fields and
// values write component references.
std::string ComponentRefText(const Scene& scene, const host::Component& c) {
  return ObjectPath(scene, c.Object()) + "#" + std::string(c.TypeName());
}
}  // namespace

// Gives only the size of an array and no contents for strings and objects, so that a fault message
// stays short however large the value is.
std::string DescribeJson(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return v.get<bool>() ? "true" : "false";
    case json::value_t::string: return "a string";
    case json::value_t::array: return "an array of " + std::to_string(v.size());
    case json::value_t::object: return "an object";
    default: return "the number " + v.dump();
  }
}

std::string DescribeJson(JsonValue v) {
  switch (v.kind()) {
    case JsonKind::Null: return "null";
    case JsonKind::Boolean: return v.boolean() ? "true" : "false";
    case JsonKind::String: return "a string";
    case JsonKind::Array: return "an array of " + std::to_string(v.size());
    case JsonKind::Object: return "an object";
    default: return "the number " + v.dump();
  }
}

json FloatJson(float f) {
  // JSON has no way to write NaN or infinity, so these become null.
  if (!std::isfinite(f)) return nullptr;
  // The double nearest to the float's shortest decimal prints back as that same decimal.
  return std::strtod(ShortestFloat(f).c_str(), nullptr);
}

host::Vec3 Vec3FromJson(const json& v, const std::string& pointer) { return Vec3From(v, pointer); }
host::Vec3 Vec3FromJson(JsonValue v) { return Vec3From(v, FromValue{}); }

json Vec3Json(host::Vec3 v) { return FloatArray({v.x, v.y, v.z}); }

// Only the pointer that matches the type's kind is used and the other is ignored; for a kind that
// is not a reference nothing is written.
void AssignReference(void* address, const host::TypeDesc& type, host::SceneObject* object, host::Component* component) {
  if (type.kind == host::FieldKind::ObjectRef) {
    *static_cast<host::Ref<host::SceneObject>*>(address) = host::Ref<host::SceneObject>(object);
  } else if (type.kind == host::FieldKind::ComponentRef) {
    type.refSet(address, component);
  }
}

namespace {

// Writes straight into the field as it reads. A fault in the middle of a list or record leaves the
// earlier entries changed, so a caller that catches it can't assume the old value is still there.
template <class V, class P, class H>
void ReadValue(const host::TypeDesc& type, void* address, const V& v, const P& pointer, const H& refs) {
  using K = host::FieldKind;
  switch (type.kind) {
    case K::Bool:
      if (!v.is_boolean()) Fail(Where(v, pointer), "expected true or false, got " + DescribeJson(v));
      *static_cast<bool*>(address) = v.template get<bool>();
      return;
    case K::Int:
      *static_cast<int32_t*>(address) = ToInt(v, pointer);
      return;
    case K::Float:
      *static_cast<float*>(address) = ToFloat(v, pointer);
      return;
    case K::String:
      if (!v.is_string()) Fail(Where(v, pointer), "expected a string, got " + DescribeJson(v));
      *static_cast<std::string*>(address) = std::string(TextOf(v));
      return;
    case K::Vec2: {
      float f[2];
      Floats(v, pointer, f, 2, "a 2-vector");
      *static_cast<host::Vec2*>(address) = {f[0], f[1]};
      return;
    }
    case K::Vec3:
      *static_cast<host::Vec3*>(address) = Vec3From(v, pointer);
      return;
    case K::Vec4: {
      float f[4];
      Floats(v, pointer, f, 4, "a 4-vector");
      *static_cast<host::Vec4*>(address) = {f[0], f[1], f[2], f[3]};
      return;
    }
    case K::Color: {
      // The alpha of 1 stays when only three numbers are given: [1, 0.5, 0] becomes 1, 0.5, 0, 1.
      // Four numbers overwrite all of it.
      float f[4] = {0, 0, 0, 1};
      if (v.is_array() && v.size() == 3) Floats(v, pointer, f, 3, "a colour");
      else Floats(v, pointer, f, 4, "a colour [r,g,b,a]");
      *static_cast<host::Color*>(address) = {f[0], f[1], f[2], f[3]};
      return;
    }
    case K::Quat: {
      float f[4];
      // The length alone tells the two forms apart: three numbers are Euler angles, and anything
      // else must be a quaternion or fails with a message that names both forms.
      if (v.is_array() && v.size() == 3) {
        Floats(v, pointer, f, 3, "a rotation");
        *static_cast<host::Quat*>(address) = host::Quat::Euler(f[0], f[1], f[2]);
      } else {
        Floats(v, pointer, f, 4, "a rotation as Euler degrees [x,y,z] or a quaternion [x,y,z,w]");
        *static_cast<host::Quat*>(address) = host::Quat(f[0], f[1], f[2], f[3]).Normalized();
      }
      return;
    }
    case K::Enum: {
      if (v.is_string()) {
        const std::string_view name = TextOf(v);
        // Names must match exactly, including case.
        for (const auto& [n, value] : type.enumerators) {
          if (n == name) {
            type.enumSet(address, value);
            return;
          }
        }
        std::string names;
        for (const auto& e : type.enumerators) names += (names.empty() ? "" : ", ") + e.first;
        Fail(Where(v, pointer), "unknown value \"" + std::string(name) + "\"" + (names.empty() ? "" : " (one of " + names + ")"));
      }
      // A plain number is held only to the 32-bit range, not to the list of names.
      // FieldValueToJson writes a number when no name fits, and this reads it back.
      if (!v.is_number()) Fail(Where(v, pointer), "expected a name or a number, got " + DescribeJson(v));
      type.enumSet(address, ToInt(v, pointer));
      return;
    }
    case K::ObjectRef:
    case K::ComponentRef:
      if (v.is_null()) {
        // Null reaches the handler as empty text. The handler does the writing, so the field is
        // not touched here.
        refs(address, type, std::string_view(), RefPlace(v, pointer));
        return;
      }
      if (!v.is_string()) Fail(Where(v, pointer), "expected a reference as a path string or null, got " + DescribeJson(v));
      refs(address, type, TextOf(v), RefPlace(v, pointer));
      return;
    case K::Asset:
      if (v.is_null()) {
        *static_cast<host::AssetRef*>(address) = {};
        return;
      }
      if (!v.is_string()) Fail(Where(v, pointer), "expected an asset name, got " + DescribeJson(v));
      *static_cast<host::AssetRef*>(address) = host::AssetRef{std::string(TextOf(v))};
      return;
    case K::List: {
      if (!v.is_array()) Fail(Where(v, pointer), "expected a list (an array), got " + DescribeJson(v));
      // Resized before the loop so that listAt has an entry to give for each index. The addresses
      // it gives are used at once and not kept.
      type.listResize(address, v.size());
      for (size_t k = 0; k < v.size(); ++k) ReadValue(*type.element, type.listAt(address, k), v[k], Below(pointer, k), refs);
      return;
    }
    case K::Record: {
      if (!v.is_object()) Fail(Where(v, pointer), "expected a record (an object), got " + DescribeJson(v));
      // Goes by the keys in the JSON, not by the type's fields, so a field that isn't mentioned
      // keeps the value it had before the call.
      for (auto it = v.begin(); it != v.end(); ++it) {
        const std::string_view key = it.key();
        if (IsNote(key)) continue;  // a note for the reader
        const host::FieldDesc* f = nullptr;
        for (const auto& fd : type.fields)
          if (fd.name == key) f = &fd;
        // The record is what has a known place here, so the key is added by hand: an unknown "b"
        // in a record at "/a" is reported at "/a/b".
        if (!f)
          Fail(Where(v, pointer) + "/" + std::string(key),
               "unknown field \"" + std::string(key) + "\"" + (type.name.empty() ? "" : " of " + type.name));
        ReadValue(*f->type, f->address(address), it.value(), RecordPlace(pointer, key), refs);
      }
      return;
    }
  }
}

}  // namespace

void ReadFieldValue(const host::TypeDesc& type, void* address, const json& v, const std::string& pointer,
                    const RefHandler& refs) {
  ReadValue(type, address, v, pointer, refs);
}

void ReadFieldValue(const host::TypeDesc& type, void* address, JsonValue v, const DocRefHandler& refs) {
  ReadValue(type, address, v, FromValue{}, refs);
}

// Writes the forms that ReadValue takes, so that the two must be changed together when a kind gets
// a new form.
json FieldValueToJson(const host::TypeDesc& type, void* address, const Scene& scene) {
  using K = host::FieldKind;
  switch (type.kind) {
    case K::Bool: return *static_cast<bool*>(address);
    case K::Int: return *static_cast<int32_t*>(address);
    case K::Float: return FloatJson(*static_cast<float*>(address));
    case K::String: return *static_cast<std::string*>(address);
    case K::Vec2: {
      auto& v = *static_cast<host::Vec2*>(address);
      return FloatArray({v.x, v.y});
    }
    case K::Vec3: return Vec3Json(*static_cast<host::Vec3*>(address));
    case K::Vec4: {
      auto& v = *static_cast<host::Vec4*>(address);
      return FloatArray({v.x, v.y, v.z, v.w});
    }
    case K::Color: {
      auto& v = *static_cast<host::Color*>(address);
      return FloatArray({v.r, v.g, v.b, v.a});
    }
    case K::Quat: {
      auto& q = *static_cast<host::Quat*>(address);
      // Four numbers rather than angles, because three would be read back as Euler degrees.
      return FloatArray({q.x, q.y, q.z, q.w});
    }
    case K::Enum: {
      int value = type.enumGet(address);
      // The first enumerator with the value wins, so of two names for one number the earlier is
      // written.
      for (const auto& [n, e] : type.enumerators)
        if (e == value) return n;
      return value;
    }
    case K::ObjectRef: {
      // The path is worked out from the scene at this moment; a reference that yields no object is
      // written as null.
      host::SceneObject* o = static_cast<host::Ref<host::SceneObject>*>(address)->Get();
      return o ? json(ObjectPath(scene, *o)) : json(nullptr);
    }
    case K::ComponentRef: {
      host::Component* c = type.refGet(address);
      return c ? json(ComponentRefText(scene, *c)) : json(nullptr);
    }
    case K::Asset: return static_cast<host::AssetRef*>(address)->name;
    case K::List: {
      json a = json::array();
      size_t n = type.listSize(address);
      for (size_t k = 0; k < n; ++k) a.push_back(FieldValueToJson(*type.element, type.listAt(address, k), scene));
      return a;
    }
    case K::Record: {
      json o = json::object();
      for (const auto& f : type.fields) o[f.name] = FieldValueToJson(*f.type, f.address(address), scene);
      return o;
    }
  }
  return nullptr;
}

// Unlike ReadValue, this needs the objects and components to be in the scene already, since a path
// that finds nothing is a fault. Kinds without a case here, such as colours and records, are
// refused even though fields may have them.
host::Value ArgumentFromJson(host::FieldKind kind, const json& v, const Scene& scene, const std::string& pointer) {
  using K = host::FieldKind;
  switch (kind) {
    case K::Bool:
      if (!v.is_boolean()) Fail(pointer, "expected true or false, got " + DescribeJson(v));
      return v.get<bool>();
    case K::Int: return ToInt(v, pointer);
    case K::Float: return ToFloat(v, pointer);
    case K::String:
      if (!v.is_string()) Fail(pointer, "expected a string, got " + DescribeJson(v));
      return v.get<std::string>();
    case K::Vec3: return Vec3FromJson(v, pointer);
    case K::ObjectRef: {
      // The cast picks the alternative of host::Value: a bare nullptr would not say whether an
      // object or a component is meant.
      if (v.is_null()) return static_cast<host::SceneObject*>(nullptr);
      if (!v.is_string()) Fail(pointer, "expected an object path, got " + DescribeJson(v));
      host::SceneObject* o = FindObjectByPath(scene, v.get<std::string>());
      if (!o) Fail(pointer, "no object \"" + v.get<std::string>() + "\"");
      return o;
    }
    case K::List: {  // a list of objects, each by its path
      if (!v.is_array()) Fail(pointer, "expected a list of object paths, got " + DescribeJson(v));
      std::vector<host::SceneObject*> objects;
      // The ObjectRef case returns nothing but a SceneObject*, so std::get can't throw here. A
      // null entry stays in the list as a null pointer, and a fault in the second path is reported
      // at "/1" below the list.
      for (size_t i = 0; i < v.size(); ++i)
        objects.push_back(std::get<host::SceneObject*>(
            ArgumentFromJson(K::ObjectRef, v[i], scene, pointer + "/" + std::to_string(i))));
      return objects;
    }
    case K::ComponentRef: {
      if (v.is_null()) return static_cast<host::Component*>(nullptr);
      if (!v.is_string()) Fail(pointer, "expected a component path, got " + DescribeJson(v));
      std::string why;
      // The lookup fills why when it fails, and that text becomes the fault's message.
      host::Component* c = FindComponentByRef(scene, v.get<std::string>(), nullptr, &why);
      if (!c) Fail(pointer, why);
      return c;
    }
    default: Fail(pointer, "this kind of argument cannot be passed");
  }
}

json ValueToJson(const host::Value& v, const Scene& scene) {
  // std::visit has to be able to call this for each alternative of host::Value, so a type added
  // there needs an operator here as well.
  struct Visit {
    const Scene& scene;
    json operator()(std::monostate) const { return nullptr; }
    json operator()(bool b) const { return b; }
    json operator()(int i) const { return i; }
    json operator()(float f) const { return FloatJson(f); }
    json operator()(const std::string& s) const { return s; }
    json operator()(host::Vec3 p) const { return Vec3Json(p); }
    json operator()(host::SceneObject* o) const { return o ? json(ObjectPath(scene, *o)) : json(nullptr); }
    json operator()(host::Component* c) const { return c ? json(ComponentRefText(scene, *c)) : json(nullptr); }
    json operator()(const std::vector<host::SceneObject*>& list) const {
      json out = json::array();
      // Goes through the object overload above, so null entries come out as null and the list
      // keeps its length.
      for (host::SceneObject* o : list) out.push_back((*this)(o));
      return out;
    }
  };
  return std::visit(Visit{scene}, v);
}

}  // namespace engine
