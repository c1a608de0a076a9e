#include "engine/scenefile/scene_loader.h"

#include <charconv>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <unordered_map>
#include <set>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "engine/physics/physics_components.h"
#include "engine/platform/paths.h"
#include "engine/scenefile/asset_names.h"
#include "engine/scenefile/embedded.h"
#include "engine/scenefile/field_json.h"
#include "engine/scenefile/json_text.h"
#include "engine/scenefile/scene_limits.h"
#include "engine/scenefile/scene_paths.h"

namespace engine {

namespace {
using nlohmann::json;

constexpr int kMaxNesting = 1000;

struct ObjectSpec;

// A field value as written, with the template whose text holds it: a reference inside a
// template that starts with the template's name points into the copy being built. Names and
// values point into the parsed document, places into the loader's list of places, so a
// template's copy copies no text.
struct FieldSpec {
  std::string_view name;
  const json* value = nullptr;
  const std::string* pointer = nullptr;
  const std::string* rebaseName = nullptr;
  ObjectSpec* rebaseRoot = nullptr;
  const host::FieldDesc* desc = nullptr;
};

struct ComponentSpec {
  const host::ComponentType* type = nullptr;
  bool enabled = true;
  const std::string* pointer = nullptr;
  std::vector<FieldSpec> fields;
};

struct ObjectSpec {
  std::string name;
  bool hasId = false;
  host::ObjectId id = 0;
  const std::string* idPointer = nullptr;
  std::string tag;
  int layer = 0;
  bool active = true;
  host::Vec3 position;
  host::Vec3 rotation;  // Euler degrees
  host::Vec3 scale = host::Vec3::One();
  std::vector<ComponentSpec> components;
  std::vector<std::unique_ptr<ObjectSpec>> children;
  const std::string* pointer = nullptr;
  host::SceneObject* made = nullptr;
  mutable ObjectSpec* copy = nullptr;  // while this tree is being cloned: the node's copy
};

struct Context {
  const std::string* rebaseName = nullptr;
  ObjectSpec* rebaseRoot = nullptr;
};

struct PendingRef {
  void* address;
  const host::TypeDesc* type;
  const std::string* text;  // in the parsed document
  std::string pointer;
  const std::string* rebaseName;
  ObjectSpec* rebaseRoot;
};

const char* const kObjectKeys =
    "name, id, tag, layer, active, position, rotation, scale, components, children, instance";

const host::ComponentType* RigidBodyType() {
  static const host::ComponentType* type = host::Registry().Find(typeid(RigidBody));
  return type;
}

// An id from the FNV-1a hash of an object's path: kept positive and within 32 bits.
host::ObjectId IdFromHash(uint32_t h) {
  h &= 0x7fffffffu;
  return h == 0 ? 1 : static_cast<host::ObjectId>(h);
}

bool IsNote(const std::string& key) { return key.rfind("//", 0) == 0; }

class Loader {
 public:
  Loader(std::string_view text, std::string source) : text_(text), source_(std::move(source)) {}

  std::unique_ptr<Scene> Run() {
    Parse();
    if (!doc_.is_object()) Fail("", "a scene file must hold a JSON object, got " + DescribeJson(doc_));
    const json* objects = nullptr;
    for (auto it = doc_.begin(); it != doc_.end(); ++it) {
      if (IsNote(it.key())) continue;
      if (it.key() == "objects") objects = &it.value();
      else if (it.key() == "templates") templates_ = &it.value();
      else Fail("/" + jsontext::PointerToken(it.key()), "unknown key \"" + it.key() + "\" (a scene has objects and templates)");
    }
    if (objects && !objects->is_array()) Fail("/objects", "expected an array of objects, got " + DescribeJson(*objects));
    if (templates_ && !templates_->is_array())
      Fail("/templates", "expected an array of objects, got " + DescribeJson(*templates_));

    IndexTemplates();
    CheckSceneLimits(objects, templates_, templateIndex_,
                     [this](const std::string& pointer, const std::string& message) { Fail(pointer, message); });
    for (size_t k = 0; k < templateSpecs_.size(); ++k) TemplateAt(k, "/templates/" + std::to_string(k));
    if (objects) {
      for (size_t k = 0; k < objects->size(); ++k)
        roots_.push_back(ParseObject((*objects)[k], Place("/objects/" + std::to_string(k)), Context{}, nullptr));
    }

    scene_ = std::make_unique<Scene>();
    scene_->name = source_;
    for (auto& r : roots_) Make(*r, nullptr, false);
    for (auto& t : templateSpecs_) Make(*t, nullptr, true);
    AssignIds();
    ResolveReferences();
    return std::move(scene_);
  }

 private:
  [[noreturn]] void Fail(const std::string& pointer, const std::string& message) {
    std::string where = pointer;
    size_t at = std::string_view::npos;
    while (true) {
      at = jsontext::Locate(text_, where);
      if (at != std::string_view::npos || where.empty()) break;
      where = where.substr(0, where.rfind('/'));
    }
    std::string line = source_;
    if (at != std::string_view::npos) line += ":" + std::to_string(jsontext::LineOf(text_, at));
    line += ": ";
    if (!pointer.empty()) line += pointer + ": ";
    throw SceneFileError(line + message);
  }

  void Parse() {
    if (jsontext::NestingDepth(text_, kMaxNesting) > kMaxNesting)
      throw SceneFileError(source_ + ": nested deeper than " + std::to_string(kMaxNesting) + " levels");
    try {
      doc_ = json::parse(text_);
    } catch (const json::exception& e) {
      jsontext::ParseFailure f = jsontext::DescribeParseFailure(text_, e);
      std::string place = source_ + ":" + std::to_string(f.line);
      if (f.column > 0) place += ":" + std::to_string(f.column);
      if (!f.pointer.empty()) place += ": " + f.pointer;
      throw SceneFileError(place + ": " + f.reason);
    }
    std::string dupPointer;
    size_t dupAt = 0;
    if (jsontext::FindDuplicateKey(text_, dupPointer, dupAt)) {
      std::string key;  // the pointer's last token, "~1" and "~0" undone
      const std::string token = dupPointer.substr(dupPointer.rfind('/') + 1);
      for (size_t k = 0; k < token.size(); ++k) {
        const bool escape = token[k] == '~' && k + 1 < token.size();
        key += escape ? (token[k + 1] == '1' ? '/' : '~') : token[k];
        k += escape ? 1 : 0;
      }
      throw SceneFileError(source_ + ":" + std::to_string(jsontext::LineOf(text_, dupAt)) + ": " + dupPointer +
                           ": key \"" + key + "\" is written twice in one object");
    }
  }

  template <class F>
  decltype(auto) Guard(F&& fn) {
    try {
      return fn();
    } catch (const JsonFault& fault) {
      Fail(fault.pointer, fault.message);
    }
  }

  // A place in the file (a JSON pointer), kept for the whole load so specs and their copies
  // can share it.
  const std::string* Place(std::string pointer) {
    places_.push_back(std::move(pointer));
    return &places_.back();
  }

  // A vector written as three numbers in a float's range, read at once; anything else goes
  // the long way, for its message.
  template <class At>
  host::Vec3 QuickVec3(const json& v, const At& at) {
    if (v.is_array() && v.size() == 3) {
      float f[3];
      bool plain = true;
      for (size_t k = 0; k < 3 && plain; ++k) {
        const json& e = v[k];
        if (!e.is_number()) plain = false;
        else {
          const double d = e.get<double>();
          plain = std::isfinite(d) && std::fabs(d) <= std::numeric_limits<float>::max();
          f[k] = static_cast<float>(d);
        }
      }
      if (plain) return {f[0], f[1], f[2]};
    }
    return Guard([&] { return Vec3FromJson(v, at()); });
  }

  // --- Templates ---

  void IndexTemplates() {
    if (!templates_) return;
    templateSpecs_.resize(templates_->size());
    templateState_.assign(templates_->size(), 0);
    for (size_t k = 0; k < templates_->size(); ++k) {
      const json& t = (*templates_)[k];
      std::string ptr = "/templates/" + std::to_string(k);
      if (!t.is_object()) Fail(ptr, "a template must be a JSON object, got " + DescribeJson(t));
      auto name = t.find("name");
      if (name == t.end() || !name->is_string() || name->get<std::string>().empty())
        Fail(ptr, "a template needs a \"name\"");
      if (!templateIndex_.emplace(name->get<std::string>(), k).second)
        Fail(ptr + "/name", "template name \"" + name->get<std::string>() + "\" is used twice");
    }
  }

  const ObjectSpec& TemplateAt(size_t k, const std::string& usedAt) {
    if (templateState_[k] == 2) return *templateSpecs_[k];
    const json& t = (*templates_)[k];
    const std::string& name = t["name"].get_ref<const std::string&>();
    if (templateState_[k] == 1) Fail(usedAt, "template \"" + name + "\" is an instance of itself");
    templateState_[k] = 1;
    templateSpecs_[k] = ParseObject(t, Place("/templates/" + std::to_string(k)), Context{}, &name);
    templateState_[k] = 2;
    return *templateSpecs_[k];
  }

  const ObjectSpec& TemplateByName(const std::string& name, const std::string& usedAt) {
    auto it = templateIndex_.find(name);
    if (it == templateIndex_.end()) Fail(usedAt, "unknown template \"" + name + "\"");
    return TemplateAt(it->second, usedAt);
  }

  // A copy of a template's tree. Fields written in the template (or in templates copied into
  // it) point their rebase roots into the original; every original node remembers its copy
  // for the moment, so Rebase moves them into the copy in one pass.
  static std::unique_ptr<ObjectSpec> Clone(const ObjectSpec& from) {
    auto c = std::make_unique<ObjectSpec>();
    c->name = from.name;
    c->tag = from.tag;
    c->layer = from.layer;
    c->active = from.active;
    c->position = from.position;
    c->rotation = from.rotation;
    c->scale = from.scale;
    c->components = from.components;
    c->pointer = from.pointer;
    from.copy = c.get();
    c->children.reserve(from.children.size());
    for (const auto& child : from.children) c->children.push_back(Clone(*child));
    return c;  // ids are not copied: every copy gets its own
  }

  static void Rebase(ObjectSpec& s) {
    for (auto& comp : s.components)
      for (auto& f : comp.fields)
        if (f.rebaseRoot) f.rebaseRoot = f.rebaseRoot->copy;
    for (auto& child : s.children) Rebase(*child);
  }

  // --- Objects ---

  // The object at `ptr` (a place from Place()).
  std::unique_ptr<ObjectSpec> ParseObject(const json& j, const std::string* place, const Context& outer,
                                          const std::string* templateName) {
    const std::string& ptr = *place;
    if (!j.is_object()) Fail(ptr, "an object must be a JSON object, got " + DescribeJson(j));
    std::unique_ptr<ObjectSpec> desc;
    bool merging = false;
    auto inst = j.find("instance");
    if (inst != j.end()) {
      if (!inst->is_string()) Fail(ptr + "/instance", "expected a template name, got " + DescribeJson(*inst));
      const ObjectSpec& base = TemplateByName(inst->get_ref<const std::string&>(), ptr + "/instance");
      desc = Clone(base);
      Rebase(*desc);
      merging = true;
    } else {
      desc = std::make_unique<ObjectSpec>();
    }
    desc->pointer = place;
    Context ctx = outer;
    if (templateName) ctx = Context{templateName, desc.get()};
    Apply(*desc, j, ptr, ctx, merging);
    return desc;
  }

  // Sets the object's keys from `j`; when merging (a template copy), component entries of a
  // type the copy has override that component's fields, and children of a name the copy has
  // override that child.
  void Apply(ObjectSpec& s, const json& j, const std::string& ptr, const Context& ctx, bool merging) {
    std::vector<bool> usedComponents(s.components.size(), false);
    std::vector<bool> usedChildren(s.children.size(), false);
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& key = it.key();
      const json& v = it.value();
      auto at = [&] { return ptr + "/" + jsontext::PointerToken(key); };
      if (IsNote(key) || key == "instance") continue;
      if (key == "name") {
        if (!v.is_string() || v.get_ref<const std::string&>().empty())
          Fail(at(), "expected a non-empty name, got " + DescribeJson(v));
        const std::string& name = v.get_ref<const std::string&>();
        if (name.find('/') != std::string::npos) Fail(at(), "a name cannot hold \"/\" (it separates the names of a path)");
        s.name = name;
      } else if (key == "id") {
        if (!v.is_number_integer() || (v.is_number_unsigned() && v.get<uint64_t>() > INT64_MAX))
          Fail(at(), "expected a whole number, got " + DescribeJson(v));
        s.hasId = true;
        s.id = v.get<int64_t>();
        s.idPointer = Place(at());
      } else if (key == "tag") {
        if (!v.is_string()) Fail(at(), "expected a string, got " + DescribeJson(v));
        s.tag = v.get_ref<const std::string&>();
      } else if (key == "layer") {
        if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 31)
          Fail(at(), "expected a layer from 0 to 31, got " + DescribeJson(v));
        s.layer = v.get<int>();
      } else if (key == "active") {
        if (!v.is_boolean()) Fail(at(), "expected true or false, got " + DescribeJson(v));
        s.active = v.get<bool>();
      } else if (key == "position" || key == "rotation" || key == "scale") {
        host::Vec3 value = QuickVec3(v, at);
        (key == "position" ? s.position : key == "rotation" ? s.rotation : s.scale) = value;
      } else if (key == "components") {
        if (!v.is_array()) Fail(at(), "expected an array of components, got " + DescribeJson(v));
        const std::string here = at();
        for (size_t k = 0; k < v.size(); ++k)
          AddComponent(s, v[k], Place(here + "/" + std::to_string(k)), ctx, merging, usedComponents);
      } else if (key == "children") {
        if (!v.is_array()) Fail(at(), "expected an array of objects, got " + DescribeJson(v));
        const std::string here = at();
        for (size_t k = 0; k < v.size(); ++k) {
          const json& c = v[k];
          const std::string* cat = Place(here + "/" + std::to_string(k));
          ObjectSpec* match = nullptr;
          if (merging && c.is_object() && !c.contains("instance") && c.contains("name") && c["name"].is_string()) {
            for (size_t m = 0; m < usedChildren.size(); ++m) {
              if (!usedChildren[m] && s.children[m]->name == c["name"].get_ref<const std::string&>()) {
                usedChildren[m] = true;
                match = s.children[m].get();
                break;
              }
            }
          }
          if (match) Apply(*match, c, *cat, ctx, true);
          else s.children.push_back(ParseObject(c, cat, ctx, nullptr));
        }
      } else {
        Fail(at(), "unknown key \"" + key + "\" (an object has " + kObjectKeys + ")");
      }
    }
    if (s.name.empty()) Fail(ptr, "an object needs a \"name\"");
  }

  void AddComponent(ObjectSpec& s, const json& c, const std::string* place, const Context& ctx, bool merging,
                    std::vector<bool>& used) {
    const std::string& ptr = *place;
    if (!c.is_object()) Fail(ptr, "a component must be a JSON object, got " + DescribeJson(c));
    auto typeIt = c.find("type");
    if (typeIt == c.end()) Fail(ptr, "a component needs a \"type\"");
    if (!typeIt->is_string()) Fail(ptr + "/type", "expected a type name, got " + DescribeJson(*typeIt));
    const host::ComponentType* type = host::Registry().Find(typeIt->get_ref<const std::string&>());
    if (!type) Fail(ptr + "/type", "unknown component type \"" + typeIt->get<std::string>() + "\"");

    ComponentSpec* target = nullptr;
    if (merging) {
      for (size_t k = 0; k < used.size(); ++k) {
        if (!used[k] && s.components[k].type == type) {
          used[k] = true;
          target = &s.components[k];
          break;
        }
      }
    }
    if (!target) {
      // One body per object, as every engine of this kind has it: Bullet would pair each
      // extra body on the object with every other, for nothing anyone can see.
      if (type == RigidBodyType()) {
        for (const ComponentSpec& other : s.components)
          if (other.type == type)
            Fail(ptr, "a second RigidBody on one object (an object has at most one; the first is at " + *other.pointer + ")");
      }
      s.components.push_back(ComponentSpec{type, true, place, {}});
      target = &s.components.back();
    }
    for (auto it = c.begin(); it != c.end(); ++it) {
      const std::string& key = it.key();
      auto at = [&] { return ptr + "/" + jsontext::PointerToken(key); };
      if (IsNote(key) || key == "type") continue;
      if (key == "enabled") {
        if (!it->is_boolean()) Fail(at(), "expected true or false, got " + DescribeJson(*it));
        target->enabled = it->get<bool>();
        continue;
      }
      const host::FieldDesc* field = type->FindField(key);
      if (!field) Fail(at(), type->name + " has no field \"" + key + "\"");
      FieldSpec f{key, &it.value(), Place(at()), ctx.rebaseName, ctx.rebaseRoot, field};
      bool replaced = false;
      for (auto& existing : target->fields) {
        if (existing.name == key) {
          existing = f;
          replaced = true;
        }
      }
      if (!replaced) target->fields.push_back(std::move(f));
    }
  }

  // --- Building ---

  void Make(ObjectSpec& s, host::SceneObject* parent, bool isTemplate) {
    host::SceneObject& o = scene_->CreateObject(s.name, parent, isTemplate);
    s.made = &o;
    o.SetTag(s.tag);
    o.SetLayer(s.layer);
    o.SetLocalPosition(s.position);
    o.SetLocalRotation(host::Quat::Euler(s.rotation));
    o.SetLocalScale(s.scale);
    for (const ComponentSpec& cs : s.components) {
      host::Component& c = scene_->AddComponent(o, *cs.type);
      for (const FieldSpec& f : cs.fields) {
        const host::FieldDesc* desc = f.desc;
        Guard([&] {
          ReadFieldValue(*desc->type, desc->address(&c), *f.value, *f.pointer,
                         [&](void* address, const host::TypeDesc& type, const std::string& text, const std::string& at) {
                           // The text lives in the parsed document for the whole load.
                           pending_.push_back(
                               PendingRef{address, &type, text.empty() ? nullptr : &text, at, f.rebaseName, f.rebaseRoot});
                         });
          CheckAssetNames(*desc, desc->address(&c), *f.pointer);
          return 0;
        });
      }
      if (!cs.enabled) c.SetEnabled(false);
    }
    for (auto& child : s.children) Make(*child, &o, isTemplate);
    if (!s.active) o.SetActive(false);
  }

  // --- Identity ---

  // Every object in the order ids are given out (the scene's objects, then the templates,
  // each depth first), with the FNV-1a state of its path: its parent's path, "/", its
  // segment. Paths are spelt out only when two of them hash alike.
  struct IdEntry {
    ObjectSpec* desc;
    uint32_t hash;
    int parent;  // index in the list, -1 at the top
    int index;   // among same-named siblings
    bool isTemplate;
  };

  static uint32_t Fnv(uint32_t h, std::string_view bytes) {
    for (unsigned char c : bytes) {
      h ^= c;
      h *= 16777619u;
    }
    return h;
  }

  static uint32_t FnvSegment(uint32_t h, const std::string& name, int index) {
    h = Fnv(h, name);
    if (index == 0) return h;
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
    return Fnv(Fnv(Fnv(h, "["), std::string_view(digits, static_cast<size_t>(end - digits))), "]");
  }

  static std::string SegmentOf(const IdEntry& e) {
    return e.index == 0 ? e.desc->name : e.desc->name + "[" + std::to_string(e.index) + "]";
  }

  static std::string PathKey(const std::vector<IdEntry>& all, int at) {
    std::vector<int> chain;
    for (int k = at; k >= 0; k = all[static_cast<size_t>(k)].parent) chain.push_back(k);
    std::string key = all[static_cast<size_t>(at)].isTemplate ? "template:" : "";
    for (size_t k = chain.size(); k-- > 0;) key += SegmentOf(all[static_cast<size_t>(chain[k])]) + (k ? "/" : "");
    return key;
  }

  void CollectIds(std::vector<std::unique_ptr<ObjectSpec>>& siblings, int parent, uint32_t prefix, bool isTemplate,
                  size_t depth, std::vector<IdEntry>& out) {
    // Same-named siblings are told apart by their count so far: counted by a scan among a
    // few, by a table among many (a world's islands).
    constexpr size_t kTableFrom = 16;
    auto& seen = seenAt_[depth];  // sized for every level beforehand, so it stays put
    seen.clear();
    for (size_t k = 0; k < siblings.size(); ++k) {
      ObjectSpec& s = *siblings[k];
      int index = 0;
      if (siblings.size() >= kTableFrom) {
        index = seen[s.name]++;
      } else {
        for (size_t j = 0; j < k; ++j) index += siblings[j]->name == s.name ? 1 : 0;
      }
      const uint32_t h = FnvSegment(prefix, s.name, index);
      out.push_back(IdEntry{&s, h, parent, index, isTemplate});
      if (!s.children.empty())
        CollectIds(s.children, static_cast<int>(out.size() - 1), Fnv(h, "/"), isTemplate, depth + 1, out);
    }
  }

  void AssignIds() {
    std::vector<IdEntry> all;
    all.reserve(scene_->ObjectCount());
    seenAt_.resize(scene_limits::kMaxNestingDepth + 1);
    constexpr uint32_t kFnvOffset = 2166136261u;
    CollectIds(roots_, -1, kFnvOffset, false, 0, all);
    CollectIds(templateSpecs_, -1, Fnv(kFnvOffset, "template:"), true, 0, all);
    std::unordered_map<host::ObjectId, const ObjectSpec*> used;
    used.reserve(all.size());
    for (const IdEntry& e : all) {
      if (!e.desc->hasId) continue;
      auto [it, fresh] = used.emplace(e.desc->id, e.desc);
      if (!fresh)
        Fail(*e.desc->idPointer, "id " + std::to_string(e.desc->id) + " is already the id of the object at " +
                                    *it->second->pointer);
    }
    for (size_t k = 0; k < all.size(); ++k) {
      ObjectSpec& desc = *all[k].desc;
      if (desc.hasId) continue;
      host::ObjectId id = IdFromHash(all[k].hash);
      // Two paths may hash alike: the later one (in file order) takes the next free variant.
      if (used.count(id)) {
        const std::string key = PathKey(all, static_cast<int>(k));
        for (int salt = 1; used.count(id); ++salt) id = DerivedObjectId(key + "#" + std::to_string(salt));
      }
      desc.id = id;
      used.emplace(id, &desc);
    }
    for (const IdEntry& e : all) scene_->SetId(*e.desc->made, e.desc->id);
  }

  // --- References ---

  host::SceneObject* ResolveObject(std::string_view path, const PendingRef& p) {
    if (p.rebaseRoot && p.rebaseRoot->made) {
      size_t slash = path.find('/');
      if (path.substr(0, slash) == *p.rebaseName) {
        std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (host::SceneObject* o = paths_->FindBelow(*p.rebaseRoot->made, rest)) return o;
      }
    }
    return paths_->Find(path);
  }

  void ResolveReferences() {
    PathFinder paths(*scene_);
    paths_ = &paths;
    for (const PendingRef& p : pending_) {
      if (!p.text) {
        AssignReference(p.address, *p.type, nullptr, nullptr);
        continue;
      }
      const std::string& text = *p.text;
      if (p.type->kind == host::FieldKind::ObjectRef) {
        host::SceneObject* o = ResolveObject(text, p);
        if (!o) Fail(p.pointer, "dangling reference: no object \"" + text + "\"");
        AssignReference(p.address, *p.type, o, nullptr);
        continue;
      }
      size_t hash = text.rfind('#');
      const std::string_view all = text;
      const std::string_view pathView = all.substr(0, hash);
      host::SceneObject* o = ResolveObject(pathView, p);
      const std::string_view typeView = hash == std::string::npos ? std::string_view() : all.substr(hash + 1);
      auto path = [&] { return std::string(pathView); };
      const std::string typeName(typeView);
      if (!o) Fail(p.pointer, "dangling reference: no object \"" + path() + "\"");
      const host::ComponentType* wanted = nullptr;
      if (!typeView.empty()) {
        wanted = host::Registry().Find(typeView);
        if (!wanted) Fail(p.pointer, "unknown component type \"" + typeName + "\" in reference \"" + text + "\"");
      }
      host::Component* found = nullptr;
      bool wrongKind = false;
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
        if (wanted && wrongKind) Fail(p.pointer, typeName + " is not of the kind this field refers to");
        if (wanted) Fail(p.pointer, "dangling reference: \"" + path() + "\" has no " + typeName);
        Fail(p.pointer, "dangling reference: \"" + path() + "\" has no component of the kind this field refers to");
      }
      AssignReference(p.address, *p.type, nullptr, found);
    }
  }

  std::string_view text_;
  std::string source_;
  json doc_;
  const json* templates_ = nullptr;
  std::map<std::string, size_t, std::less<>> templateIndex_;
  std::vector<std::unique_ptr<ObjectSpec>> templateSpecs_;
  std::vector<int> templateState_;  // 0 not read, 1 being read, 2 read
  std::vector<std::unique_ptr<ObjectSpec>> roots_;
  std::vector<PendingRef> pending_;
  std::deque<std::string> places_;  // JSON pointers of what the specs came from
  std::vector<std::unordered_map<std::string_view, int>> seenAt_;  // per depth, while ids are given
  PathFinder* paths_ = nullptr;  // while references are resolved
  std::unique_ptr<Scene> scene_;
};

}  // namespace

host::ObjectId DerivedObjectId(std::string_view key) {
  uint32_t h = 2166136261u;
  for (unsigned char c : key) {
    h ^= c;
    h *= 16777619u;
  }
  return IdFromHash(h);
}

std::unique_ptr<Scene> LoadSceneText(std::string_view text, const std::string& sourceName) {
  return Loader(text, sourceName).Run();
}

std::unique_ptr<Scene> LoadSceneFile(const std::string& path) {
  std::string text, error;
  if (!platform::ReadWholeFile(path, text, &error)) throw SceneFileError(path + ": cannot be read: " + error);
  return LoadSceneText(text, path);
}

std::unique_ptr<Scene> LoadEmbeddedScene(std::string_view fileName) {
  for (const EmbeddedScene& s : EmbeddedScenes())
    if (fileName == s.name) return LoadSceneText(s.Text(), "embedded:" + std::string(s.name));
  throw SceneFileError("no embedded scene \"" + std::string(fileName) + "\"");
}

SceneFactory SceneFileSource(std::string path) {
  return [path = std::move(path)] { return LoadSceneFile(path); };
}

SceneFactory EmbeddedSceneSource(std::string fileName) {
  return [name = std::move(fileName)] { return LoadEmbeddedScene(name); };
}

}  // namespace engine
