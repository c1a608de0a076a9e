#include "engine/scenefile/scene_limits.h"

#include <algorithm>
#include <vector>

namespace engine {

namespace {

using namespace scene_limits;

// An object with everything below it once expanded: how many objects, how many levels.
// Counts stop just past the limit, so no sum can overflow.
struct Extent {
  uint64_t objects = 1;
  int levels = 1;
};

uint64_t Add(uint64_t a, uint64_t b) { return std::min(a + b, kMaxObjects + 1); }

std::string TooMany() {
  return "the scene would hold more than " + std::to_string(kMaxObjects) + " objects (the limit of a scene)";
}

std::string TooDeep() {
  return "objects are nested more than " + std::to_string(kMaxNestingDepth) +
         " deep (the limit of a scene, copies of templates included)";
}

// The place of the object being sized, spelt out as a JSON pointer only for a fault.
struct Place {
  const Place* parent = nullptr;
  const char* key = "";  // "templates", "objects" or "children" (with index), or "instance"
  size_t index = 0;
  bool hasIndex = true;

  std::string Pointer() const {
    std::string head = parent ? parent->Pointer() : std::string();
    head += "/" + std::string(key);
    if (hasIndex) head += "/" + std::to_string(index);
    return head;
  }
};

class LimitCheck {
 public:
  LimitCheck(JsonValue templates, const std::map<std::string, size_t, std::less<>>& index, const LimitFault& fail)
      : templates_(templates), index_(index), fail_(fail) {
    const size_t n = templates ? templates.size() : 0;
    extents_.resize(n);
    state_.assign(n, 0);
  }

  // The template's extent, sized on first use; `depth` is the level its copy's root takes.
  Extent Template(size_t k, const Place& usedAt, int depth) {
    if (state_[k] == 1)
      fail_(usedAt.Pointer(), "template \"" + std::string(templates_[k].find("name").str()) + "\" is an instance of itself");
    if (state_[k] == 0) {
      if (instancing_ >= kMaxInstancingDepth)
        fail_(usedAt.Pointer(), "templates are instanced inside one another more than " + std::to_string(kMaxInstancingDepth) +
                          " deep (the limit of a scene)");
      state_[k] = 1;
      ++instancing_;
      extents_[k] = Object(templates_[k], Place{nullptr, "templates", k}, depth);
      --instancing_;
      state_[k] = 2;
    }
    if (depth + extents_[k].levels - 1 > kMaxNestingDepth) fail_(usedAt.Pointer(), TooDeep());
    return extents_[k];
  }

  // An object at level `depth`: its own template's copy (when it is an instance) plus its
  // children. Overriding children are counted as added ones, so this errs only upwards.
  Extent Object(JsonValue j, const Place& at, int depth) {
    if (depth > kMaxNestingDepth) fail_(at.Pointer(), TooDeep());
    Extent e;
    if (!j.is_object()) return e;
    JsonValue inst, children;  // found in one walk over the object's few members
    for (const JsonValue m : j) {
      const std::string_view key = m.key();
      if (key.size() != 8) continue;
      if (key == "instance") inst = m;
      else if (key == "children") children = m;
    }
    if (inst && inst.is_string()) {
      // Copies of one template come in runs: the last name is kept apart.
      auto it = last_ != index_.end() && last_->first == inst.str() ? last_ : index_.find(inst.str());
      if (it != index_.end()) {
        last_ = it;
        e = Template(it->second, Place{&at, "instance", 0, false}, depth);
      }
    }
    if (!children || !children.is_array()) return e;
    for (size_t k = 0; k < children.size(); ++k) {
      const Place child{&at, "children", k};
      const Extent c = Object(children[k], child, depth + 1);
      e.objects = Add(e.objects, c.objects);
      e.levels = std::max(e.levels, c.levels + 1);
      if (e.objects > kMaxObjects) fail_(child.Pointer(), TooMany());
    }
    return e;
  }

 private:
  JsonValue templates_;
  const std::map<std::string, size_t, std::less<>>& index_;
  std::map<std::string, size_t, std::less<>>::const_iterator last_ = index_.end();
  const LimitFault& fail_;
  std::vector<Extent> extents_;
  std::vector<char> state_;  // 0 not sized, 1 being sized, 2 sized
  int instancing_ = 0;
};

}  // namespace

void CheckSceneLimits(JsonValue objects, JsonValue templates,
                      const std::map<std::string, size_t, std::less<>>& templateIndex, const LimitFault& fail) {
  LimitCheck check(templates, templateIndex, fail);
  // Templates are objects of the scene too (kept apart until copied), so they count.
  uint64_t total = 0;
  auto count = [&](const Extent& e, const Place& at) {
    total = Add(total, e.objects);
    if (total > kMaxObjects) fail(at.Pointer(), TooMany());
  };
  if (templates && templates.is_array()) {
    for (size_t k = 0; k < templates.size(); ++k) {
      const Place at{nullptr, "templates", k};
      if (!templates[k].is_object()) continue;
      count(check.Template(k, at, 1), at);
    }
  }
  if (objects && objects.is_array()) {
    for (size_t k = 0; k < objects.size(); ++k) {
      const Place at{nullptr, "objects", k};
      count(check.Object(objects[k], at, 1), at);
    }
  }
}

}  // namespace engine
