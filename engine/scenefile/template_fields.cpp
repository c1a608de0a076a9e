/*
 * Works out how a template field, once read from JSON, can be set in later copies without being
 * read again. Remember files a record in kept_ and puts its index in the field's spec, where Write
 * picks it up.
 */
#include "engine/scenefile/template_fields.h"

#include <cstring>
#include <type_traits>

namespace engine::scenefile {

namespace {

// 0 marks a kind that cannot be copied as raw bytes.
size_t PlainSize(host::FieldKind kind) {
  using K = host::FieldKind;
  static_assert(std::is_trivially_copyable_v<host::Vec2> && std::is_trivially_copyable_v<host::Vec3> &&
                std::is_trivially_copyable_v<host::Vec4> && std::is_trivially_copyable_v<host::Color> &&
                std::is_trivially_copyable_v<host::Quat>);
  switch (kind) {
    case K::Bool: return sizeof(bool);
    case K::Int: return sizeof(int32_t);
    case K::Float: return sizeof(float);
    case K::Vec2: return sizeof(host::Vec2);
    case K::Vec3: return sizeof(host::Vec3);
    case K::Vec4: return sizeof(host::Vec4);
    case K::Color: return sizeof(host::Color);
    case K::Quat: return sizeof(host::Quat);
    default: return 0;
  }
}

}  // namespace

host::SceneObject* CopyRootOf(host::SceneObject& holder, const FieldSpec& f) {
  if (f.rebaseUp < 0) return nullptr;
  host::SceneObject* at = &holder;
  // 0 steps gives the holder itself, 2 its grandparent; running out of parents gives null.
  for (int k = 0; k < f.rebaseUp && at; ++k) at = at->Parent();
  return at;
}

void TemplateFields::Remember(const FieldSpec& f, void* base, void* address) {
  using K = host::FieldKind;
  Kept r;
  const ptrdiff_t offset = static_cast<char*>(address) - static_cast<char*>(base);
  const K kind = f.desc->type->kind;
  // An address before the base, or 1048576 bytes or more past it, is not kept: `how` stays kAgain
  // and Write returns false.
  if (offset >= 0 && offset < (1 << 20)) {
    r.offset = static_cast<uint32_t>(offset);
    const size_t size = PlainSize(kind);
    if (size > 0 && size <= sizeof r.bytes) {
      r.how = Kept::kBytes;
      r.size = static_cast<uint8_t>(size);
      std::memcpy(r.bytes, address, size);
    } else if (kind == K::String) {
      r.how = Kept::kText;
    } else if (kind == K::Asset && f.value.is_string()) {
      r.how = Kept::kAsset;
    } else if (kind == K::ObjectRef || kind == K::ComponentRef) {
      r.how = Kept::kRef;
    }
  }
  f.read = static_cast<int32_t>(kept_.size());
  kept_.push_back(r);
}

}  // namespace engine::scenefile
