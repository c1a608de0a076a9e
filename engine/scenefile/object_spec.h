#pragma once
// What the scene loader reads a scene file into before it builds anything: an ObjectSpec
// per object (a template's copy is a tree of its own), its components and their fields as
// written. Internal to engine/scenefile.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scenefile/json_doc.h"
#include "engine/scenefile/description_arena.h"
#include "host/host.h"

namespace engine::scenefile {

struct ObjectSpec;

// Descriptions live in the loader's DescriptionArena, as do their lists.
struct SpecDeleter {
  void operator()(ObjectSpec* s) const;
};
using SpecPtr = std::unique_ptr<ObjectSpec, SpecDeleter>;
template <class T>
using SpecList = std::vector<T, DescriptionAllocator<T>>;
using Specs = SpecList<SpecPtr>;

// A field value as written, with the template whose text holds it: a reference inside a
// template that starts with the template's name points into the copy being built. Names,
// values and places are values of the parsed document (a value is its own place, spelt out
// as a pointer only for a fault), so a template's copy copies no text.
struct FieldSpec {
  JsonValue value;  // its key is the field's name
  const std::string* rebaseName = nullptr;
  // How many levels above the object holding the field its template's root is (-1: the
  // field is not written in a template). The same in every copy, so copies share fields.
  int rebaseUp = -1;
  // A field written in a template, once its first copy read it: its place among the
  // TemplateFields kept (-1: not yet). Fits the padding beside rebaseUp.
  mutable int32_t read = -1;
  const host::FieldDesc* desc = nullptr;
};

struct ComponentSpec {
  const host::ComponentType* type = nullptr;
  bool enabled = true;
  JsonValue at;
  SpecList<FieldSpec> fields;
};
using ComponentSpecs = SpecList<ComponentSpec>;

struct ObjectSpec {
  explicit ObjectSpec(DescriptionArena& arena) : children(DescriptionAllocator<SpecPtr>(arena)) {}
  DescriptionArena& arena() const { return children.get_allocator().arena(); }

  std::string_view name;  // in the parsed document, as are the tag and the places
  bool hasId = false;
  host::ObjectId id = 0;
  JsonValue idAt;
  std::string_view tag;
  int layer = 0;
  bool active = true;
  host::Vec3 position;
  host::Vec3 rotation;  // Euler degrees
  host::Vec3 scale = host::Vec3::One();
  // Shared by a template and its copies until a copy overrides or adds a component; null
  // for none.
  std::shared_ptr<ComponentSpecs> components;
  Specs children;
  JsonValue at;
};

inline SpecPtr NewSpec(DescriptionArena& arena) {
  return SpecPtr(new (arena.Allocate(sizeof(ObjectSpec), alignof(ObjectSpec))) ObjectSpec(arena));
}

inline void SpecDeleter::operator()(ObjectSpec* s) const {
  DescriptionArena& arena = s->arena();
  s->~ObjectSpec();
  arena.Deallocate(s, sizeof(ObjectSpec), alignof(ObjectSpec));
}

}  // namespace engine::scenefile
