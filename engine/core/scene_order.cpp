// The scene's components in order, for the subsystems that attach to a built scene and for
// Start: one walk of the tree serves them all, and each subsystem looks only at the
// components of its kinds, told apart by type without touching the others.

#include "engine/core/scene_internal.h"

#include <utility>

namespace engine {

namespace {
// A type's place in the order's list of types, by an open-addressed table.
class KindNumbers {
 public:
  static constexpr size_t kMost = 0xFFFE;  // places up to here; beyond, asked one by one

  // The type's place, or kNew when it has none yet (then Add gives it the next one).
  static constexpr uint32_t kNew = 0xFFFFFFFF;
  uint32_t Find(const host::ComponentType* type) {
    size_t i = Home(type);
    while (slots_[i].type) {
      if (slots_[i].type == type) return slots_[i].kind;
      i = (i + 1) & (slots_.size() - 1);
    }
    free_ = i;
    return kNew;
  }
  // After a Find that answered kNew for the type.
  void Add(const host::ComponentType* type, uint16_t kind) {
    slots_[free_] = Slot{type, kind};
    if (++count_ * 2 > slots_.size()) Grow();
  }

 private:
  struct Slot {
    const host::ComponentType* type = nullptr;
    uint16_t kind = 0;
  };
  size_t Home(const host::ComponentType* type) const {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(type) * 0x9e3779b97f4a7c15ull) >> 32) & (slots_.size() - 1);
  }
  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.size() * 2, Slot{});
    for (const Slot& s : old) {
      if (!s.type) continue;
      size_t i = Home(s.type);
      while (slots_[i].type) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = s;
    }
  }
  std::vector<Slot> slots_ = std::vector<Slot>(256);
  size_t count_ = 0;
  size_t free_ = 0;
};
}  // namespace

Scene::Impl::ComponentOrder Scene::Impl::TakeOrder() {
  if (order.built && order.builtAt == structure) return std::exchange(order, ComponentOrder{});
  ComponentOrder out = std::exchange(order, ComponentOrder{});  // its room is reused
  out.components.clear();
  out.kinds.clear();
  out.types.clear();
  out.samples.clear();
  out.components.reserve(componentCount);
  out.kinds.reserve(componentCount);
  // Depth first, each object before its children, as Collect lists them. A scene just
  // loaded is far bigger than the caches: objects are fetched ahead (when their parent
  // lists them), and the components' types are read in a second, flat pass whose reads do
  // not wait on one another.
  std::vector<SceneObject*> stack(self->roots_.rbegin(), self->roots_.rend());
  while (!stack.empty()) {
    SceneObject& o = *stack.back();
    stack.pop_back();
    if (!Removing(o)) {
      const auto& comps = A::ComponentList(o);
      out.components.insert(out.components.end(), comps.begin(), comps.end());
    }
    auto& kids = A::Children(o);
    for (size_t i = kids.size(); i-- > 0;) {
      SceneObject& kid = *kids[i];
      __builtin_prefetch(&A::State(kid));
      __builtin_prefetch(&A::ComponentList(kid));
      stack.push_back(&kid);
    }
  }
  constexpr size_t kAhead = 16;
  const size_t n = out.components.size();
  out.kinds.resize(n);
  KindNumbers numbers;
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(&A::Type(*out.components[i + kAhead]));
    Component* c = out.components[i];
    const host::ComponentType* type = A::Type(*c);
    uint16_t kind = kAskEach;
    if (type) {
      const uint32_t found = numbers.Find(type);
      if (found != KindNumbers::kNew) {
        kind = static_cast<uint16_t>(found);
      } else if (out.types.size() < KindNumbers::kMost) {
        kind = static_cast<uint16_t>(out.types.size());
        numbers.Add(type, kind);
        out.types.push_back(type);
        out.samples.push_back(c);
      }
    }
    out.kinds[i] = kind;
  }
  out.builtAt = structure;
  out.built = true;
  return out;
}

void Scene::Impl::GiveBackOrder(ComponentOrder&& taken) {
  if (taken.builtAt == structure && !order.built) order = std::move(taken);
}

void Scene::WalkComponents(bool (*accepts)(const void*, Component&), const void* acceptsWith,
                           void (*visit)(void*, Component&), void* visitWith) const {
  Impl& m = *impl_;
  Impl::ComponentOrder taken = m.TakeOrder();
  std::vector<char> take(taken.types.size());
  for (size_t t = 0; t < taken.types.size(); ++t) take[t] = accepts(acceptsWith, *taken.samples[t]);
  // Those taken first, from the kinds alone; then visited with the next ones fetched ahead.
  std::vector<Component*> picked;
  const size_t n = taken.components.size();
  for (size_t i = 0; i < n; ++i) {
    const uint16_t kind = taken.kinds[i];
    Component* c = taken.components[i];
    if (kind == Impl::kAskEach ? accepts(acceptsWith, *c) : take[kind] != 0) picked.push_back(c);
  }
  constexpr size_t kAhead = 8;
  for (size_t i = 0; i < picked.size(); ++i) {
    if (i + kAhead < picked.size()) __builtin_prefetch(picked[i + kAhead]);
    visit(visitWith, *picked[i]);
  }
  m.GiveBackOrder(std::move(taken));
}

}  // namespace engine
