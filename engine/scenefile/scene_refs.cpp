/*
 * Gathers reference fields while objects are built and sets them in one pass afterwards, so a
 * reference may point to an object built later than its holder. Add notes only addresses and JSON
 * nodes; Resolve looks the paths up through a single PathFinder and hands each result to
 * AssignReference. The fields, the document and the template names must therefore stay in place
 * until Resolve returns. A fault is thrown at once, leaving the fields before it already set.
 */
#include "engine/scenefile/scene_refs.h"

#include <cstdint>

#include "engine/scenefile/field_json.h"
#include "engine/scenefile/scene_paths.h"

namespace engine::scenefile {

namespace {

[[noreturn]] void Fail(JsonValue at, std::string message) { throw JsonFault{at.pointer(), std::move(message)}; }

}  // namespace

void PendingReferences::Add(void* address, const host::TypeDesc& type, JsonValue at, const std::string* rebaseName,
                            host::SceneObject* rebaseRoot) {
  // Null is tested before the text is read. Both forms of "none" become a null node, which Resolve
  // writes as an empty reference.
  const bool none = at.is_null() || at.str().empty();
  pending_.push_back(Pending{address, &type, none ? nullptr : at.node(), rebaseName, rebaseRoot});
}

void PendingReferences::Resolve(const JsonDoc& doc, const Scene& scene) {
  PathFinder paths(scene);
  // Whether the path starts with the name of the template it was written in: it may then
  // point into the copy.
  auto intoCopy = [](std::string_view path, const Pending& p) {
    return p.rebaseRoot && path.substr(0, path.find('/')) == *p.rebaseName;
  };
  auto object = [&](std::string_view path, const Pending& p) -> host::SceneObject* {
    if (intoCopy(path, p)) {
      const size_t slash = path.find('/');
      std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
      // In template "Piece", "Piece/Dust" looks for "Dust" below the copy, and "Piece" alone is
      // the copy's root. If the copy has no such object, the full path is tried on the scene.
      if (host::SceneObject* o = paths.FindBelow(*p.rebaseRoot, rest)) return o;
    }
    return paths.Find(path);
  };
  // A reference written in a template to an object outside its copies (a piece's stone, its
  // dust) finds the same target from every copy: the last few found so are kept.
  struct Found {
    const JsonNode* at = nullptr;
    host::SceneObject* object = nullptr;
    host::Component* component = nullptr;
  };
  Found recent[4];
  for (const Pending& p : pending_) {
    if (!p.at) {
      AssignReference(p.address, *p.type, nullptr, nullptr);
      continue;
    }
    // Each node has one possible slot, chosen by its address, and a newcomer simply replaces the
    // holder. Comparing `at` keeps this correct; empty slots cannot match, as null nodes were
    // dealt with above.
    Found& same = recent[(reinterpret_cast<uintptr_t>(p.at) / sizeof(JsonNode)) % 4];
    if (same.at == p.at) {
      AssignReference(p.address, *p.type, same.object, same.component);
      continue;
    }
    const JsonValue at(&doc, p.at);
    const std::string_view text = at.str();
    auto keep = [&](std::string_view path, host::SceneObject* o, host::Component* c) {
      // A path into the copy leads to a different object for each copy, so its result must not be
      // reused.
      if (p.rebaseRoot && !intoCopy(path, p)) same = Found{p.at, o, c};
    };
    if (p.type->kind == host::FieldKind::ObjectRef) {
      host::SceneObject* o = object(text, p);
      if (!o) Fail(at, "dangling reference: no object \"" + std::string(text) + "\"");
      keep(text, o, nullptr);
      AssignReference(p.address, *p.type, o, nullptr);
      continue;
    }
    const size_t hash = text.rfind('#');
    const std::string_view pathView = text.substr(0, hash);
    host::SceneObject* o = object(pathView, p);
    const std::string_view typeView = hash == std::string::npos ? std::string_view() : text.substr(hash + 1);
    auto path = [&] { return std::string(pathView); };  // spelt out only for a fault
    const std::string typeName(typeView);
    if (!o) Fail(at, "dangling reference: no object \"" + path() + "\"");
    const host::ComponentType* wanted = nullptr;
    if (!typeView.empty()) {
      wanted = host::Registry().Find(typeView);
      if (!wanted) Fail(at, "unknown component type \"" + typeName + "\" in reference \"" + std::string(text) + "\"");
    }
    host::Component* found = nullptr;
    bool wrongKind = false;
    // A component that `accepts` refuses is passed over and the search goes on, unlike in
    // FindComponentByRef. wrongKind only serves to choose the message if nothing fits.
    for (host::Component* c : o->Components()) {
      if (wanted && &c->Type() != wanted) continue;
      if (p.type->accepts && !p.type->accepts(c)) {
        wrongKind = true;
        continue;
      }
      found = c;
      break;
    }
    if (!found) {
      if (wanted && wrongKind) Fail(at, typeName + " is not of the kind this field refers to");
      if (wanted) Fail(at, "dangling reference: \"" + path() + "\" has no " + typeName);
      Fail(at, "dangling reference: \"" + path() + "\" has no component of the kind this field refers to");
    }
    keep(pathView, nullptr, found);
    AssignReference(p.address, *p.type, nullptr, found);
  }
}

}  // namespace engine::scenefile
