#pragma once
// Reading the game's components by their registered field names, which keeps engine tools
// (the autoplayer, state views) free of game headers. Every reader takes a null component
// and a missing field and gives the fallback.
#include <initializer_list>
#include <string_view>

#include "host/reflect.h"
#include "host/ref.h"
#include "host/scene_object.h"

namespace engine::fields {

template <class T>
T Read(host::Component* c, std::string_view name, T fallback) {
  if (!c) return fallback;
  if (T* p = host::FieldPtr<T>(*c, name)) return *p;
  return fallback;
}

// The first of `names` that is a float or int field, as a float.
inline float ReadFloat(host::Component* c, std::initializer_list<std::string_view> names, float fallback = 0) {
  for (auto n : names) {
    if (!c) break;
    if (float* p = host::FieldPtr<float>(*c, n)) return *p;
    if (int* q = host::FieldPtr<int>(*c, n)) return static_cast<float>(*q);
  }
  return fallback;
}

inline bool ReadBool(host::Component* c, std::string_view name) { return Read<bool>(c, name, false); }

inline host::SceneObject* ReadObject(host::Component* c, std::string_view name) {
  if (!c) return nullptr;
  auto* ref = host::FieldPtr<host::Ref<host::SceneObject>>(*c, name);
  return ref ? ref->Get() : nullptr;
}

}  // namespace engine::fields
