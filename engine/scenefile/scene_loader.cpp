#include "engine/scenefile/scene_loader.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "engine/physics/physics_components.h"
#include "engine/platform/paths.h"
#include "engine/scenefile/asset_names.h"
#include "engine/scenefile/embedded.h"
#include "engine/scenefile/field_json.h"
#include "engine/scenefile/json_doc.h"
#include "engine/scenefile/json_text.h"
#include "engine/scenefile/object_spec.h"
#include "engine/scenefile/scene_ids.h"
#include "engine/scenefile/scene_limits.h"
#include "engine/scenefile/scene_refs.h"
#include "engine/scenefile/template_fields.h"

namespace engine {

namespace {
using nlohmann::json;
using scenefile::ComponentSpec;
using scenefile::ComponentSpecs;
using scenefile::FieldSpec;
using scenefile::ObjectSpec;
using scenefile::DescriptionAllocator;
using scenefile::SpecPtr;

constexpr int kMaxNesting = 1000;

struct Context {
  const std::string* rebaseName = nullptr;
  int rootDepth = -1;  // the level of the template's root, -1 outside templates
};

const char* const kObjectKeys =
    "name, id, tag, layer, active, position, rotation, scale, components, children, instance";

const host::ComponentType* RigidBodyType() {
  static const host::ComponentType* type = host::Registry().Find(typeid(RigidBody));
  return type;
}

bool IsNote(std::string_view key) { return key.rfind("//", 0) == 0; }

class Loader {
 public:
  Loader(std::string_view text, std::string source) : text_(text), source_(std::move(source)) {}

  std::unique_ptr<Scene> Run() {
    Parse();
    const JsonValue root = doc_.Root();
    if (!root.is_object()) Fail("", "a scene file must hold a JSON object, got " + DescribeJson(root));
    JsonValue objects;
    for (JsonValue member : root) {
      const std::string_view key = member.key();
      if (IsNote(key)) continue;
      if (key == "objects") objects = member;
      else if (key == "templates") templates_ = member;
      else Fail("/" + jsontext::PointerToken(key), "unknown key \"" + std::string(key) + "\" (a scene has objects and templates)");
    }
    if (objects && !objects.is_array()) Fail("/objects", "expected an array of objects, got " + DescribeJson(objects));
    if (templates_ && !templates_.is_array())
      Fail("/templates", "expected an array of objects, got " + DescribeJson(templates_));

    IndexTemplates();
    CheckSceneLimits(objects, templates_, templateIndex_,
                     [this](const std::string& pointer, const std::string& message) { Fail(pointer, message); });
    for (size_t k = 0; k < templateSpecs_.size(); ++k) TemplateAt(k, templates_[k]);
    if (objects) {
      roots_.reserve(objects.size());
      for (JsonValue o : objects) roots_.push_back(ParseObject(o, Context{}, nullptr, 0));
    }

    scene_ = std::make_unique<Scene>();
    scene_->name = source_;
    // Ids are worked out from the descriptions before they are built and let go; a file's
    // id written twice is refused after the building, so other faults come first as ever.
    GiveIds(roots_, templateSpecs_, [this](const std::string& pointer, const std::string& message) {
      if (!idFault_) idFault_ = JsonFault{pointer, message};
    });
    for (auto& r : roots_) Make(std::move(r), nullptr, false);
    for (auto& t : templateSpecs_) Make(std::move(t), nullptr, true);
    if (idFault_) Fail(idFault_->pointer, idFault_->message);
    for (const auto& [object, id] : ids_) scene_->SetId(*object, id);
    try {
      refs_.Resolve(doc_, *scene_);
    } catch (const JsonFault& fault) {
      Fail(fault.pointer, fault.message);
    }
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
    // A text the document reads to its end has its depth counted on the way; any other
    // (brackets past a NUL byte count too) is counted apart.
    const bool read = doc_.Parse(text_, kMaxNesting);
    const bool whole = read && doc_.End() == text_.size();
    if ((whole ? doc_.Depth() : jsontext::NestingDepth(text_, kMaxNesting)) > kMaxNesting)
      throw SceneFileError(source_ + ": nested deeper than " + std::to_string(kMaxNesting) + " levels");
    if (!read) {
      // The document reads what nlohmann's parser reads; for a text it refuses, the parser
      // says why and where.
      try {
        const json parsed = json::parse(text_);
      } catch (const json::exception& e) {
        jsontext::ParseFailure f = jsontext::DescribeParseFailure(text_, e);
        std::string place = source_ + ":" + std::to_string(f.line);
        if (f.column > 0) place += ":" + std::to_string(f.column);
        if (!f.pointer.empty()) place += ": " + f.pointer;
        throw SceneFileError(place + ": " + f.reason);
      }
      throw SceneFileError(source_ + ": too large to read (a scene file holds less than 2 GB)");
    }
    std::string dupPointer;
    size_t dupAt = 0;
    if (doc_.HasDuplicateKey() && jsontext::FindDuplicateKey(text_, dupPointer, dupAt)) {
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

  // A vector written as three numbers in a float's range, read at once; anything else goes
  // the long way, for its message.
  host::Vec3 QuickVec3(JsonValue v) {
    if (v.is_array() && v.size() == 3) {
      float f[3];
      bool plain = true;
      for (size_t k = 0; k < 3 && plain; ++k) {
        const JsonValue e = v[k];
        if (!e.is_number()) plain = false;
        else {
          const double d = e.number();
          plain = std::isfinite(d) && std::fabs(d) <= std::numeric_limits<float>::max();
          f[k] = static_cast<float>(d);
        }
      }
      if (plain) return {f[0], f[1], f[2]};
    }
    return Guard([&] { return Vec3FromJson(v); });
  }

  // --- Templates ---

  void IndexTemplates() {
    if (!templates_) return;
    templateSpecs_.resize(templates_.size());
    templateState_.assign(templates_.size(), 0);
    for (size_t k = 0; k < templates_.size(); ++k) {
      const JsonValue t = templates_[k];
      if (!t.is_object()) Fail(t.pointer(), "a template must be a JSON object, got " + DescribeJson(t));
      const JsonValue name = t.find("name");
      if (!name || !name.is_string() || name.str().empty()) Fail(t.pointer(), "a template needs a \"name\"");
      if (!templateIndex_.emplace(std::string(name.str()), k).second)
        Fail(name.pointer(), "template name \"" + std::string(name.str()) + "\" is used twice");
    }
  }

  // `usedAt`: the "instance" that asks for it, or the template itself.
  const ObjectSpec& TemplateAt(size_t k, JsonValue usedAt) {
    if (templateState_[k] == 2) return *templateSpecs_[k];
    const JsonValue t = templates_[k];
    auto named = templateIndex_.find(t.find("name").str());
    const std::string& name = named->first;
    if (templateState_[k] == 1) Fail(usedAt.pointer(), "template \"" + name + "\" is an instance of itself");
    templateState_[k] = 1;
    templateSpecs_[k] = ParseObject(t, Context{}, &name, 0);
    templateState_[k] = 2;
    return *templateSpecs_[k];
  }

  const ObjectSpec& TemplateByName(JsonValue inst) {
    // Copies of one template come in runs (an island's pieces): the last name is kept apart.
    if (lastTemplate_ != templateIndex_.end() && lastTemplate_->first == inst.str())
      return TemplateAt(lastTemplate_->second, inst);
    auto it = templateIndex_.find(inst.str());
    if (it == templateIndex_.end()) Fail(inst.pointer(), "unknown template \"" + std::string(inst.str()) + "\"");
    lastTemplate_ = it;
    return TemplateAt(it->second, inst);
  }

  // A copy of a template's tree: new nodes (each copy is built into objects of its own)
  // sharing the template's components until the copy changes them.
  static SpecPtr Clone(const ObjectSpec& from) {
    SpecPtr c = scenefile::NewSpec(from.arena());
    c->name = from.name;
    c->tag = from.tag;
    c->layer = from.layer;
    c->active = from.active;
    c->position = from.position;
    c->rotation = from.rotation;
    c->scale = from.scale;
    c->components = from.components;
    c->at = from.at;
    c->children.reserve(from.children.size());
    for (const auto& child : from.children) c->children.push_back(Clone(*child));
    return c;  // ids are not copied: every copy gets its own
  }

  // The object's own components, to change: a copy stops sharing its template's.
  static ComponentSpecs& OwnComponents(ObjectSpec& s) {
    const DescriptionAllocator<ComponentSpecs> in(s.arena());
    if (!s.components) s.components = std::allocate_shared<ComponentSpecs>(in, DescriptionAllocator<ComponentSpec>(in));
    else if (s.components.use_count() > 1) s.components = std::allocate_shared<ComponentSpecs>(in, *s.components);
    return *s.components;
  }

  // --- Objects ---

  // Which of a copy's components or children its entries have matched so far: a word for
  // the few most objects have, without an allocation.
  class Marks {
   public:
    explicit Marks(size_t n) : n_(n) {
      if (n > 64) more_.assign(n, false);
    }
    size_t size() const { return n_; }
    bool Has(size_t k) const { return n_ > 64 ? static_cast<bool>(more_[k]) : ((word_ >> k) & 1u) != 0; }
    void Set(size_t k) {
      if (n_ > 64) more_[k] = true;
      else word_ |= uint64_t{1} << k;
    }

   private:
    size_t n_;
    uint64_t word_ = 0;
    std::vector<bool> more_;
  };

  SpecPtr ParseObject(JsonValue j, const Context& outer, const std::string* templateName, int depth) {
    if (!j.is_object()) Fail(j.pointer(), "an object must be a JSON object, got " + DescribeJson(j));
    SpecPtr desc;
    bool merging = false;
    const JsonValue inst = j.find("instance");
    if (inst) {
      if (!inst.is_string()) Fail(inst.pointer(), "expected a template name, got " + DescribeJson(inst));
      desc = Clone(TemplateByName(inst));
      merging = true;
    } else {
      desc = scenefile::NewSpec(arena_);
    }
    desc->at = j;
    Context ctx = outer;
    if (templateName) ctx = Context{templateName, depth};
    Apply(*desc, j, ctx, merging, depth);
    return desc;
  }

  // An object's keys, told apart by their length first.
  enum class ObjectKey { Other, Name, Id, Tag, Layer, Active, Position, Rotation, Scale, Components, Children, Instance };
  static ObjectKey KeyOf(std::string_view k) {
    using K = ObjectKey;
    switch (k.size()) {
      case 2: return k == "id" ? K::Id : K::Other;
      case 3: return k == "tag" ? K::Tag : K::Other;
      case 4: return k == "name" ? K::Name : K::Other;
      case 5: return k == "layer" ? K::Layer : k == "scale" ? K::Scale : K::Other;
      case 6: return k == "active" ? K::Active : K::Other;
      case 8:
        return k == "position"   ? K::Position
               : k == "rotation" ? K::Rotation
               : k == "children" ? K::Children
               : k == "instance" ? K::Instance
                                 : K::Other;
      case 10: return k == "components" ? K::Components : K::Other;
      default: return K::Other;
    }
  }

  // Sets the object's keys from `j`; when merging (a template copy), component entries of a
  // type the copy has override that component's fields, and children of a name the copy has
  // override that child.
  void Apply(ObjectSpec& s, JsonValue j, const Context& ctx, bool merging, int depth) {
    using K = ObjectKey;
    Marks usedComponents(s.components ? s.components->size() : 0);
    Marks usedChildren(s.children.size());
    for (const JsonValue v : j) {
      const std::string_view key = v.key();
      auto at = [&] { return v.pointer(); };
      if (IsNote(key)) continue;
      switch (KeyOf(key)) {
        case K::Instance: break;
        case K::Name: {
          if (!v.is_string() || v.str().empty()) Fail(at(), "expected a non-empty name, got " + DescribeJson(v));
          const std::string_view name = v.str();
          if (name.find('/') != std::string::npos) Fail(at(), "a name cannot hold \"/\" (it separates the names of a path)");
          s.name = name;
          break;
        }
        case K::Id:
          if (!v.is_number_integer() || (v.is_number_unsigned() && v.unsigned_integer() > INT64_MAX))
            Fail(at(), "expected a whole number, got " + DescribeJson(v));
          s.hasId = true;
          s.id = v.integer();
          s.idAt = v;
          break;
        case K::Tag:
          if (!v.is_string()) Fail(at(), "expected a string, got " + DescribeJson(v));
          s.tag = v.str();
          break;
        case K::Layer:
          if (!v.is_number_integer() || v.integer() < 0 || v.integer() > 31)
            Fail(at(), "expected a layer from 0 to 31, got " + DescribeJson(v));
          s.layer = static_cast<int>(v.integer());
          break;
        case K::Active:
          if (!v.is_boolean()) Fail(at(), "expected true or false, got " + DescribeJson(v));
          s.active = v.boolean();
          break;
        case K::Position: s.position = QuickVec3(v); break;
        case K::Rotation: s.rotation = QuickVec3(v); break;
        case K::Scale: s.scale = QuickVec3(v); break;
        case K::Components:
          if (!v.is_array()) Fail(at(), "expected an array of components, got " + DescribeJson(v));
          if (!s.components && v.size() > 0) OwnComponents(s).reserve(v.size());
          for (const JsonValue c : v) AddComponent(s, c, ctx, merging, usedComponents, depth);
          break;
        case K::Children:
          if (!v.is_array()) Fail(at(), "expected an array of objects, got " + DescribeJson(v));
          if (!merging) s.children.reserve(v.size());
          for (const JsonValue c : v) {
            ObjectSpec* match = nullptr;
            const JsonValue name = merging && c.is_object() && !c.contains("instance") ? c.find("name") : JsonValue();
            if (name && name.is_string()) {
              for (size_t m = 0; m < usedChildren.size(); ++m) {
                if (!usedChildren.Has(m) && s.children[m]->name == name.str()) {
                  usedChildren.Set(m);
                  match = s.children[m].get();
                  break;
                }
              }
            }
            if (match) Apply(*match, c, ctx, true, depth + 1);
            else s.children.push_back(ParseObject(c, ctx, nullptr, depth + 1));
          }
          break;
        case K::Other: Fail(at(), "unknown key \"" + std::string(key) + "\" (an object has " + kObjectKeys + ")");
      }
    }
    if (s.name.empty()) Fail(j.pointer(), "an object needs a \"name\"");
  }

  void AddComponent(ObjectSpec& s, JsonValue c, const Context& ctx, bool merging, Marks& used, int depth) {
    if (!c.is_object()) Fail(c.pointer(), "a component must be a JSON object, got " + DescribeJson(c));
    const JsonValue typeName = c.find("type");
    if (!typeName) Fail(c.pointer(), "a component needs a \"type\"");
    if (!typeName.is_string()) Fail(typeName.pointer(), "expected a type name, got " + DescribeJson(typeName));
    const host::ComponentType* type = host::Registry().Find(typeName.str());
    if (!type) Fail(typeName.pointer(), "unknown component type \"" + std::string(typeName.str()) + "\"");

    ComponentSpecs& components = OwnComponents(s);
    ComponentSpec* target = nullptr;
    if (merging) {
      for (size_t k = 0; k < used.size(); ++k) {
        if (!used.Has(k) && components[k].type == type) {
          used.Set(k);
          target = &components[k];
          break;
        }
      }
    }
    if (!target) {
      // One body per object, as every engine of this kind has it: Bullet would pair each
      // extra body on the object with every other, for nothing anyone can see.
      if (type == RigidBodyType()) {
        for (const ComponentSpec& other : components)
          if (other.type == type)
            Fail(c.pointer(), "a second RigidBody on one object (an object has at most one; the first is at " +
                                  other.at.pointer() + ")");
      }
      components.push_back(ComponentSpec{type, true, c, scenefile::SpecList<FieldSpec>(components.get_allocator())});
      target = &components.back();
      target->fields.reserve(c.size() - 1);
    }
    // Only a template's component may hold a field this entry sets again; a new one holds
    // just this entry's fields, each key once.
    const bool overriding = target->fields.size() > 0;
    for (const JsonValue v : c) {
      const std::string_view key = v.key();
      if (IsNote(key) || key == "type") continue;
      if (key == "enabled") {
        if (!v.is_boolean()) Fail(v.pointer(), "expected true or false, got " + DescribeJson(v));
        target->enabled = v.boolean();
        continue;
      }
      const host::FieldDesc* field = type->FindField(key);
      if (!field) Fail(v.pointer(), type->name + " has no field \"" + std::string(key) + "\"");
      FieldSpec f{v, ctx.rebaseName, ctx.rootDepth < 0 ? -1 : depth - ctx.rootDepth, -1, field};
      bool replaced = false;
      if (overriding) {
        for (auto& existing : target->fields) {
          if (existing.desc == field) {  // a field's description is found by its key
            existing = f;
            replaced = true;
          }
        }
      }
      if (!replaced) target->fields.push_back(std::move(f));
    }
  }

  // --- Building ---

  // Most objects are not turned: their quaternion is worked out once (bit for bit the same;
  // a -0 or any other angle goes the usual way).
  static host::Quat Turn(host::Vec3 degrees) {
    static const host::Quat kUnturned = host::Quat::Euler(host::Vec3{});
    static constexpr float kZeros[3] = {0, 0, 0};
    const float angles[3] = {degrees.x, degrees.y, degrees.z};
    return std::memcmp(angles, kZeros, sizeof angles) == 0 ? kUnturned : host::Quat::Euler(degrees);
  }

  // Builds the object and everything below it, letting go of each description once built:
  // its memory goes to the objects still to make.
  void Make(SpecPtr described, host::SceneObject* parent, bool isTemplate) {
    const ObjectSpec& s = *described;
    host::SceneObject& o = scene_->CreateObject(s.name, parent, isTemplate);
    ids_.emplace_back(&o, s.id);  // set once all are made, in this order
    o.SetTag(std::string(s.tag));
    o.SetLayer(s.layer);
    o.SetLocalPosition(s.position);
    o.SetLocalRotation(Turn(s.rotation));
    o.SetLocalScale(s.scale);
    // The field being read, for the reference handler (kept small enough for
    // std::function to hold without allocating).
    struct Reading {
      host::SceneObject* object;
      const FieldSpec* field;
    } reading{&o, nullptr};
    const DocRefHandler refs = [this, &reading](void* address, const host::TypeDesc& type, std::string_view,
                                                JsonValue at) {
      const FieldSpec& f = *reading.field;
      refs_.Add(address, type, at, f.rebaseName, scenefile::CopyRootOf(*reading.object, f));
    };
    if (s.components) scene_->ReserveComponents(o, s.components->size());
    for (const ComponentSpec& cs : s.components ? *s.components : kNoComponents_) {
      host::Component& c = scene_->AddComponent(o, *cs.type);
      void* const base = &c;  // the base the fields' addresses are taken from
      for (const FieldSpec& f : cs.fields) {
        // A template's field is read once, by its first copy; the next take what came out.
        const bool known = f.read >= 0;
        if (known && templateFields_.Write(f, base, o, refs_)) continue;
        const host::FieldDesc* desc = f.desc;
        reading.field = &f;
        void* const address = desc->address(base);
        Guard([&] {
          ReadFieldValue(*desc->type, address, f.value, refs);
          if (desc->names != host::AssetKind::None && !known) CheckAssetNames(*desc, address, f.value);
          return 0;
        });
        if (f.rebaseUp >= 0 && !known) templateFields_.Remember(f, base, address);
      }
      if (!cs.enabled) c.SetEnabled(false);
    }

    for (auto& child : described->children) Make(std::move(child), &o, isTemplate);
    if (!s.active) o.SetActive(false);
  }

  std::string_view text_;
  std::string source_;
  JsonDoc doc_;
  scenefile::DescriptionArena arena_;  // before the descriptions made in it
  JsonValue templates_;
  std::map<std::string, size_t, std::less<>> templateIndex_;
  std::map<std::string, size_t, std::less<>>::const_iterator lastTemplate_ = templateIndex_.end();
  scenefile::Specs templateSpecs_{DescriptionAllocator<SpecPtr>(arena_)};
  std::vector<int> templateState_;  // 0 not read, 1 being read, 2 read
  scenefile::Specs roots_{DescriptionAllocator<SpecPtr>(arena_)};
  const ComponentSpecs kNoComponents_{DescriptionAllocator<ComponentSpec>(arena_)};
  scenefile::PendingReferences refs_;
  scenefile::TemplateFields templateFields_;
  // Every object made, with its id; grows by blocks, so a large scene never doubles it.
  std::deque<std::pair<host::SceneObject*, host::ObjectId>> ids_;
  std::optional<JsonFault> idFault_;  // the first id written twice
  std::unique_ptr<Scene> scene_;
};

}  // namespace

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
