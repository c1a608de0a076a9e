// The scene: object tree, identities, component lifecycle and the hook lists.
//
// Lifecycle rules kept here:
// - OnCreate runs once per component, when its object is created (at Start() for objects
//   that were built before, at once for objects made later), whether or not the object is
//   active. Components that are switched off then get it when they are first switched on.
//   Template objects never get hooks.
// - A component is live while it is created, enabled and its object is active in the scene.
//   A component that becomes live before its first frame is queued; the queue runs in the
//   next RunFirstFrames (OnFirstFrame if the type has it), and only then does the component
//   join the OnFrame and OnPhysicsStep lists. A component that stops being live before its
//   turn leaves the queue and is queued again when it is live again. A zone event for a
//   queued component runs its first frame at once, before the event (StartedForEvent).
// - OnDeactivate runs whenever a live component stops being live: switched off, its object
//   or an ancestor switched off, its object removed, or the scene torn down.
// - Only components whose type overrides a hook are ever listed for it. The lists drop
//   entries that no longer qualify while they are walked, so switching components on and
//   off is constant time and an idle component costs nothing.
#include "engine/core/scene.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <stdexcept>
#include <unordered_map>

#include "engine/core/access.h"

namespace engine {

using host::Component;
using host::EngineAccess;
using host::ObjectId;
using host::Quat;
using host::SceneObject;
using host::Vec3;
using A = host::EngineAccess;

namespace {

// A removal asked for after a delay is due when the scene time has reached it, up to the
// rounding of float frame times (three frames of 0.1 s cover a delay of 0.3 s).
constexpr double kDueTolerance = 1e-6;

// Runtime ids start far above the ids scene files derive (which stay within 32 bits).
constexpr ObjectId kRuntimeIdBase = ObjectId{1} << 40;

// Ids of copies made during play are derived from what made them, so the same copy has the
// same id on every launch whatever else was made first: the root of a copy from the maker's
// id, the original's id and how many copies of that original the maker had made before; each
// further object of the copy from the root's id and its place in the copy. They lie in
// [2^40, 2^40 + 2^61), clear of the ids scene files give.
uint64_t Mix(uint64_t x) {  // splitmix64's finaliser: every input bit moves every output bit
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}
uint64_t Combine(uint64_t a, uint64_t b) { return Mix(Mix(a) ^ b); }
ObjectId CopyIdFrom(uint64_t hash) { return kRuntimeIdBase + static_cast<ObjectId>(hash >> 3); }

// Object slots are shared by every scene of the process, since Refs check one table.
std::vector<uint32_t>& FreeSlots() {
  static std::vector<uint32_t> slots;
  return slots;
}

void TakeSlot(SceneObject& o) {
  auto& gens = host::detail::SlotGenerations();
  auto& free = FreeSlots();
  uint32_t slot;
  if (!free.empty()) {
    slot = free.back();
    free.pop_back();
  } else {
    slot = static_cast<uint32_t>(gens.size());
    gens.push_back(1);
  }
  A::Slot(o) = slot;
  A::Generation(o) = gens[slot];
}

void ReleaseSlot(SceneObject& o) {
  auto& gens = host::detail::SlotGenerations();
  const uint32_t slot = A::Slot(o);
  if (slot < gens.size() && gens[slot] == A::Generation(o)) {
    ++gens[slot];
    FreeSlots().push_back(slot);
  }
}

bool Removing(const SceneObject& o) { return (A::State(o) & A::kObjRemoving) != 0; }
bool Removing(Component& c) { return (A::State(c) & A::kCompRemoving) != 0; }
uint32_t MaskOf(Component& c) { return A::Type(c) ? A::Type(c)->hookMask : 0; }
constexpr uint32_t kStartStageHooks = host::kHookFirstFrame | host::kHookFrame | host::kHookPhysicsStep;

void Collect(SceneObject& o, std::vector<SceneObject*>& out) {
  out.push_back(&o);
  auto& kids = A::Children(o);
  for (size_t i = 0; i < kids.size(); ++i) Collect(*kids[i], out);
}

// Component-wise a / b, with 0 where b is 0 (a flattened axis cannot be undone).
Vec3 SafeDiv(Vec3 a, Vec3 b) {
  return {b.x != 0 ? a.x / b.x : 0.0f, b.y != 0 ? a.y / b.y : 0.0f, b.z != 0 ? a.z / b.z : 0.0f};
}

}  // namespace

struct Scene::Impl {
  Scene* self = nullptr;
  std::vector<SceneObject*> templates;
  std::unordered_map<ObjectId, SceneObject*> ids;
  ObjectId nextRuntimeId = kRuntimeIdBase;
  size_t objectCount = 0;
  // Copies made so far per maker and original (keyed by Combine of their ids).
  std::unordered_map<uint64_t, uint64_t> copiesMade;
  // The object whose hook is running: the maker of copies that name none.
  const SceneObject* running = nullptr;
  struct Running {
    Running(Impl& impl, const Component& c) : m(impl), before(impl.running) { m.running = A::Object(c); }
    ~Running() { m.running = before; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    Impl& m;
    const SceneObject* before;
  };

  // Play's limits (InstantiateWithinLimits): objects made since the frame began, copies being
  // made one inside another's creation hooks, and whether this frame has said it dropped any.
  size_t createdThisFrame = 0;
  int copyDepth = 0;
  bool droppedThisFrame = false;

  std::vector<Component*> pending;  // waiting for their first frame
  // While a frame runs, only the components queued before it began have their first frame
  // in it; those made or switched on during the frame (in a physics step, say) wait.
  bool inFrame = false;
  size_t pendingAtFrameStart = 0;
  std::vector<Component*> frame;    // OnFrame, in ascending frame order
  uint64_t lastFrameOrder = 0;
  bool walkingFrame = false;
  uint64_t walkingOrder = 0;  // frame order of the component whose OnFrame runs
  // Put back in place while the list was walked, and whether their place was still ahead.
  std::vector<Component*> frameRejoins;
  std::vector<bool> frameRejoinAhead;
  std::vector<Component*> physics;  // OnPhysicsStep
  std::vector<SceneObserver*> observers;

  struct DueDestroy {
    double at = 0;
    host::Ref<SceneObject> object;
  };
  std::vector<DueDestroy> due;

  // Removed objects, freed once no hook list is being walked.
  std::vector<std::unique_ptr<SceneObject>> graveyard;
  int holds = 0;
  bool tearing = false;  // teardown begun: no more hooks

  // Keeps removed objects' memory until the outermost call that may run hooks returns, so a
  // hook that removes its own object (or the one being walked) returns safely.
  struct Hold {
    explicit Hold(Impl& impl) : m(impl) { ++m.holds; }
    ~Hold() {
      --m.holds;
      m.FreeIfIdle();
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    Impl& m;
  };

  ObjectId NextId() {
    while (ids.count(nextRuntimeId)) ++nextRuntimeId;
    return nextRuntimeId++;
  }

  std::vector<SceneObject*>& TopList(bool isTemplate) { return isTemplate ? templates : self->roots_; }

  void Detach(SceneObject& o) {
    SceneObject* parent = A::Parent(o);
    std::vector<SceneObject*>& list = parent ? A::Children(*parent) : TopList(o.IsTemplate());
    auto it = std::find(list.begin(), list.end(), &o);
    if (it != list.end()) list.erase(it);
    A::Parent(o) = nullptr;
  }

  bool Hooks() const { return self->started_ && !tearing; }

  void Join(Component& c) {
    const uint32_t mask = MaskOf(c);
    uint8_t& st = A::State(c);
    // A component that pauses in place has its place from the moment it first joins, even
    // when it joins paused.
    if ((mask & host::kHookFrame) && A::KeepsFramePlace(c) && A::FrameOrder(c) == 0) A::FrameOrder(c) = ++lastFrameOrder;
    if ((mask & host::kHookFrame) && A::FrameWanted(c) && !(st & A::kCompInFrame)) {
      st |= A::kCompInFrame;
      if (A::KeepsFramePlace(c)) {
        PutBackInPlace(c);
      } else {
        A::FrameOrder(c) = ++lastFrameOrder;
        frame.push_back(&c);
      }
    }
    if ((mask & host::kHookPhysicsStep) && !(st & A::kCompInPhysics)) {
      st |= A::kCompInPhysics;
      physics.push_back(&c);
    }
  }

  // A component paused in place is listed again where it would be had it never paused
  // (while the list is walked, once the walk is over).
  void PutBackInPlace(Component& c) {
    if (!walkingFrame) {
      InsertInFramePlace(c);
      return;
    }
    frameRejoins.push_back(&c);
    frameRejoinAhead.push_back(A::FrameOrder(c) > walkingOrder);
  }

  // A component paused in place that stops being live: it would have stayed listed and been
  // dropped by the next walk, so it is listed again for that walk to drop.
  void ListForDrop(Component& c) {
    uint8_t& st = A::State(c);
    if (!(MaskOf(c) & host::kHookFrame) || !A::KeepsFramePlace(c) || A::FrameOrder(c) == 0 || (st & A::kCompInFrame))
      return;
    st |= A::kCompInFrame;
    PutBackInPlace(c);
  }

  void InsertInFramePlace(Component& c) {
    const uint64_t order = A::FrameOrder(c);
    auto at = std::lower_bound(frame.begin(), frame.end(), order,
                               [](Component* e, uint64_t o) { return A::FrameOrder(*e) < o; });
    frame.insert(at, &c);
  }

  // Brings the component's live state up to date and runs what the change calls for.
  void UpdateLive(Component& c) {
    if (!Hooks()) return;
    SceneObject* o = A::Object(c);
    const bool now = A::Created(c) && A::Enabled(c) && o && o->ActiveInScene() && !Removing(c);
    if (now == A::Live(c)) return;
    A::Live(c) = now;
    if (now) {
      if (!A::FirstFrameDone(c)) {
        if (MaskOf(c) & kStartStageHooks) {
          if (!A::FirstFrameQueued(c)) {
            A::FirstFrameQueued(c) = true;
            pending.push_back(&c);
          }
          return;
        }
        A::FirstFrameDone(c) = true;
      }
      Join(c);
    } else {
      ListForDrop(c);
      if (MaskOf(c) & host::kHookDeactivate) {
        Running r(*this, c);
        c.OnDeactivate();
      }
    }
  }

  // A zone event for a live component still waiting for its first frame (it became live
  // during this frame's physics steps) runs that first frame now, just before the event, so
  // no component hears of a zone before its own first-frame hook and no event is lost.
  // Returns whether the component is still live to receive the event.
  bool StartedForEvent(Component& c) {
    if (!A::FirstFrameDone(c)) {
      A::FirstFrameDone(c) = true;  // its place in the queue is skipped when the queue runs
      if (MaskOf(c) & host::kHookFirstFrame) {
        Running r(*this, c);
        c.OnFirstFrame();
      }
      if (A::Live(c) && !Removing(c)) Join(c);
    }
    return A::Live(c) && !Removing(c);
  }

  void Create(Component& c) {
    if (A::Created(c)) return;
    A::Created(c) = true;
    if (MaskOf(c) & host::kHookCreate) {
      Running r(*this, c);
      c.OnCreate();
    }
  }

  void PropagateActive(SceneObject& o, bool parentActive) {
    const bool now = !o.IsTemplate() && parentActive && o.ActiveSelf();
    if (now == o.ActiveInScene()) return;
    A::ActiveInScene(o) = now;
    if (!o.IsTemplate())
      for (size_t i = 0; i < observers.size(); ++i) observers[i]->OnActiveInSceneChanged(o);
    auto& comps = A::ComponentList(o);
    for (size_t i = 0; i < comps.size(); ++i) UpdateLive(*comps[i]);
    auto& kids = A::Children(o);
    for (size_t i = 0; i < kids.size(); ++i) PropagateActive(*kids[i], o.ActiveInScene());
  }

  void FreeIfIdle() {
    if (holds > 0 || graveyard.empty()) return;
    auto drop = [](std::vector<Component*>& v) {
      std::erase_if(v, [](Component* c) { return Removing(*c); });
    };
    drop(pending);
    drop(frame);

    drop(physics);
    graveyard.clear();
  }

  // Lists reused by removals (which may nest through hooks), so removing objects during
  // play allocates nothing once the lists have grown.
  std::deque<std::vector<SceneObject*>> scratch;  // a deque: growing keeps references
  size_t scratchDepth = 0;

  void RemoveNow(SceneObject& root) {
    if (A::SceneOf(root) != self || Removing(root)) return;
    ++holds;
    if (scratch.size() <= scratchDepth) scratch.resize(scratchDepth + 1);
    std::vector<SceneObject*>& sub = scratch[scratchDepth++];
    sub.clear();
    auto mark = [&] {
      for (SceneObject* o : sub) {
        A::State(*o) |= A::kObjRemoving;
        A::DestroyPending(*o) = true;
        for (Component* c : o->Components()) A::State(*c) |= A::kCompRemoving;
      }
    };
    Collect(root, sub);
    mark();
    for (SceneObject* o : sub) {
      auto& comps = A::ComponentList(*o);
      for (size_t i = 0; i < comps.size(); ++i) UpdateLive(*comps[i]);
    }
    // Hooks may have hung new objects under the subtree; they go with it, quietly.
    sub.clear();
    Collect(root, sub);
    mark();
    for (SceneObject* o : sub)
      for (Component* c : o->Components()) A::Live(*c) = false;
    if (!root.IsTemplate())
      for (SceneObject* o : sub)
        for (Component* c : o->Components())
          for (size_t i = 0; i < observers.size(); ++i) observers[i]->OnComponentRemoved(*c);
    Detach(root);
    for (SceneObject* o : sub) {
      auto it = ids.find(o->Id());
      if (it != ids.end() && it->second == o) ids.erase(it);
      ReleaseSlot(*o);
      --objectCount;
      graveyard.emplace_back(o);
    }
    sub.clear();
    --scratchDepth;
    --holds;
    FreeIfIdle();
  }

  void DeleteTree(SceneObject* o) {
    for (SceneObject* child : A::Children(*o)) DeleteTree(child);
    ReleaseSlot(*o);
    delete o;
  }

  // --- copying ---
  std::unordered_map<const SceneObject*, SceneObject*> copyOf;

  SceneObject* MapObject(SceneObject* o) const {
    if (!o) return nullptr;
    auto it = copyOf.find(o);
    return it == copyOf.end() ? o : it->second;
  }

  Component* MapComponent(Component* c) const {
    if (!c) return nullptr;
    auto it = copyOf.find(&c->Object());
    if (it == copyOf.end()) return c;
    const auto& from = c->Object().Components();
    const auto& to = it->second->Components();
    for (size_t i = 0; i < from.size() && i < to.size(); ++i)
      if (from[i] == c) return to[i];
    return nullptr;
  }

  void CopyValue(const host::TypeDesc& t, void* dst, void* src) {
    using host::FieldKind;
    switch (t.kind) {
      case FieldKind::Bool: *static_cast<bool*>(dst) = *static_cast<bool*>(src); break;
      case FieldKind::Int: *static_cast<int32_t*>(dst) = *static_cast<int32_t*>(src); break;
      case FieldKind::Float: *static_cast<float*>(dst) = *static_cast<float*>(src); break;
      case FieldKind::String: *static_cast<std::string*>(dst) = *static_cast<std::string*>(src); break;
      case FieldKind::Vec2: *static_cast<host::Vec2*>(dst) = *static_cast<host::Vec2*>(src); break;
      case FieldKind::Vec3: *static_cast<Vec3*>(dst) = *static_cast<Vec3*>(src); break;
      case FieldKind::Vec4: *static_cast<host::Vec4*>(dst) = *static_cast<host::Vec4*>(src); break;
      case FieldKind::Color: *static_cast<host::Color*>(dst) = *static_cast<host::Color*>(src); break;
      case FieldKind::Quat: *static_cast<Quat*>(dst) = *static_cast<Quat*>(src); break;
      case FieldKind::Asset: *static_cast<host::AssetRef*>(dst) = *static_cast<host::AssetRef*>(src); break;
      case FieldKind::Enum:
        if (t.enumSet && t.enumGet) t.enumSet(dst, t.enumGet(src));
        break;
      case FieldKind::ObjectRef: {
        auto& from = *static_cast<host::Ref<SceneObject>*>(src);
        auto& to = *static_cast<host::Ref<SceneObject>*>(dst);
        SceneObject* target = from.Get();
        if (target && copyOf.count(target)) to = host::Ref<SceneObject>(copyOf.at(target));
        else to = from;  // outside the copied subtree (or gone): the same reference
        break;
      }
      case FieldKind::ComponentRef:
        if (t.refGet && t.refSet) t.refSet(dst, MapComponent(t.refGet(src)));
        break;
      case FieldKind::List:
        if (t.element && t.listSize && t.listResize && t.listAt) {
          const size_t n = t.listSize(src);
          t.listResize(dst, n);
          for (size_t i = 0; i < n; ++i) CopyValue(*t.element, t.listAt(dst, i), t.listAt(src, i));
        }
        break;
      case FieldKind::Record:
        for (const host::FieldDesc& f : t.fields)
          if (f.type && f.address) CopyValue(*f.type, f.address(dst), f.address(src));
        break;
    }
  }

  SceneObject& NewObject(std::string_view name, SceneObject* parent, bool isTemplate) {
    SceneObject* o = EngineAccess::NewObject();
    A::Name(*o) = std::string(name);
    A::IsTemplate(*o) = parent ? parent->IsTemplate() : isTemplate;
    A::SetScene(*o, self);
    TakeSlot(*o);
    const ObjectId id = NextId();
    A::Id(*o) = id;
    A::State(*o) |= A::kObjAutoId;
    ids.emplace(id, o);
    A::Parent(*o) = parent;
    (parent ? A::Children(*parent) : TopList(o->IsTemplate())).push_back(o);
    A::ActiveInScene(*o) = !o->IsTemplate() && o->ActiveSelf() && (!parent || parent->ActiveInScene());
    ++objectCount;
    return *o;
  }

  // Copies the objects of `originals` (a depth-first list of a subtree, its root first) in
  // the same order. Working from the list keeps a copy placed inside its own original from
  // being copied again.
  void CopyObjects(const std::vector<SceneObject*>& originals, SceneObject* parent, bool isTemplate,
                   std::vector<SceneObject*>& copies) {
    for (size_t k = 0; k < originals.size(); ++k) {
      const SceneObject& from = *originals[k];
      SceneObject* under = k == 0 ? parent : copyOf.at(from.Parent());
      SceneObject& o = NewObject(from.Name(), under, isTemplate);
      copyOf[&from] = &o;
      o.SetTag(from.Tag());
      A::Layer(o) = from.Layer();
      A::ActiveSelf(o) = from.ActiveSelf();
      A::ActiveInScene(o) = false;  // worked out once the copy is complete
      A::LocalPosition(o) = from.LocalPosition();
      A::LocalRotation(o) = from.LocalRotation();
      A::LocalScale(o) = from.LocalScale();
      copies.push_back(&o);
    }
  }

  // Gives the objects of a fresh copy (depth first, its root first) the ids derived from
  // what made it (see CopyIdFrom).
  void GiveCopyIds(const std::vector<SceneObject*>& copies, const SceneObject& original, const SceneObject* maker) {
    const uint64_t pair = Combine(static_cast<uint64_t>(maker ? maker->Id() : 0), static_cast<uint64_t>(original.Id()));
    const uint64_t root = Combine(pair, copiesMade[pair]++);
    for (size_t k = 0; k < copies.size(); ++k) {
      uint64_t h = k == 0 ? root : Combine(root, k);
      ObjectId id = CopyIdFrom(h);
      // Two derived ids alike is a 1 in 2^61 chance; the next variant is taken, as alike.
      while (ids.count(id)) id = CopyIdFrom(h = Mix(h));
      SceneObject& o = *copies[k];
      ids.erase(o.Id());
      A::Id(o) = id;
      ids.emplace(id, &o);
    }
  }

  void SetActiveFlags(SceneObject& o, bool parentActive) {
    A::ActiveInScene(o) = !o.IsTemplate() && parentActive && o.ActiveSelf();
    for (SceneObject* child : A::Children(o)) SetActiveFlags(*child, o.ActiveInScene());
  }
};

Scene::Scene() : impl_(std::make_unique<Impl>()) { impl_->self = this; }

Scene::~Scene() {
  Teardown();
  ++impl_->holds;
  for (SceneObject* o : roots_) impl_->DeleteTree(o);
  for (SceneObject* o : impl_->templates) impl_->DeleteTree(o);
  roots_.clear();
  impl_->templates.clear();
  impl_->pending.clear();
  impl_->frame.clear();
  impl_->physics.clear();
  impl_->graveyard.clear();
}

const std::vector<SceneObject*>& Scene::Templates() const { return impl_->templates; }

SceneObject& Scene::CreateObject(std::string_view name, SceneObject* parent, bool isTemplate) {
  if (parent && (A::SceneOf(*parent) != this || Removing(*parent))) parent = nullptr;
  return impl_->NewObject(name, parent, isTemplate);
}

Component& Scene::AddComponent(SceneObject& object, const host::ComponentType& type) {
  std::unique_ptr<Component> owned = type.factory();
  Component& c = *owned;
  A::Object(c) = &object;
  A::Type(c) = &type;
  if (Removing(object)) A::State(c) |= A::kCompRemoving;
  A::ComponentList(object).push_back(&c);
  A::OwnedComponents(object).push_back(std::move(owned));
  if (!object.IsTemplate() && !Removing(object)) {
    Impl::Hold hold(*impl_);
    for (size_t i = 0; i < impl_->observers.size(); ++i) impl_->observers[i]->OnComponentAdded(c);
    if (impl_->Hooks() && A::Enabled(c)) {
      impl_->Create(c);
      impl_->UpdateLive(c);
    }
  }
  return c;
}

void Scene::SetId(SceneObject& object, ObjectId id) {
  if (A::SceneOf(object) != this) return;
  auto it = impl_->ids.find(id);
  if (it != impl_->ids.end() && it->second != &object) {
    SceneObject& other = *it->second;
    if (!(A::State(other) & A::kObjAutoId))
      throw std::invalid_argument("object id " + std::to_string(id) + " of '" + object.Path() +
                                  "' is already used by '" + other.Path() + "'");
    impl_->ids.erase(it);
    const ObjectId fresh = impl_->NextId();
    A::Id(other) = fresh;
    impl_->ids.emplace(fresh, &other);
  }
  auto mine = impl_->ids.find(object.Id());
  if (mine != impl_->ids.end() && mine->second == &object) impl_->ids.erase(mine);
  A::Id(object) = id;
  A::State(object) &= static_cast<uint8_t>(~A::kObjAutoId);
  impl_->ids[id] = &object;
}

void Scene::Start() {
  if (started_) return;
  started_ = true;
  ++impl_->holds;
  std::vector<SceneObject*> all;
  for (size_t i = 0; i < roots_.size(); ++i) Collect(*roots_[i], all);
  for (SceneObject* o : all) {
    if (Removing(*o)) continue;
    auto& comps = A::ComponentList(*o);
    for (size_t i = 0; i < comps.size(); ++i)
      if (A::Enabled(*comps[i]) && !Removing(*comps[i])) impl_->Create(*comps[i]);
  }
  all.clear();
  for (size_t i = 0; i < roots_.size(); ++i) Collect(*roots_[i], all);
  for (SceneObject* o : all) {
    auto& comps = A::ComponentList(*o);
    for (size_t i = 0; i < comps.size(); ++i) impl_->UpdateLive(*comps[i]);
  }
  --impl_->holds;
  impl_->FreeIfIdle();
}

void Scene::Teardown() {
  if (impl_->tearing) return;
  if (started_) {
    ++impl_->holds;
    std::vector<SceneObject*> all;
    for (size_t i = 0; i < roots_.size(); ++i) Collect(*roots_[i], all);
    impl_->tearing = true;
    for (SceneObject* o : all) {
      if (Removing(*o)) continue;
      auto& comps = A::ComponentList(*o);
      for (size_t i = 0; i < comps.size(); ++i) {
        Component& c = *comps[i];
        if (!A::Live(c)) continue;
        A::Live(c) = false;
        if (MaskOf(c) & host::kHookDeactivate) {
          Impl::Running r(*impl_, c);
          c.OnDeactivate();
        }
      }
    }
    --impl_->holds;
  }
  impl_->tearing = true;
  impl_->FreeIfIdle();
}

SceneObject* Scene::Find(std::string_view path) const {
  auto search = [&](const std::vector<SceneObject*>& top) -> SceneObject* {
    const std::vector<SceneObject*>* level = &top;
    std::string_view rest = path;
    SceneObject* found = nullptr;
    while (true) {
      const size_t cut = rest.find('/');
      const std::string_view name = rest.substr(0, cut);
      found = nullptr;
      for (SceneObject* o : *level)
        if (o->Name() == name) {
          found = o;
          break;
        }
      if (!found || cut == std::string_view::npos) return found;
      rest = rest.substr(cut + 1);
      level = &A::Children(*found);
    }
  };
  if (path.empty()) return nullptr;
  if (SceneObject* o = search(roots_)) return o;
  return search(impl_->templates);
}

SceneObject* Scene::FindById(ObjectId id) const {
  auto it = impl_->ids.find(id);
  return it == impl_->ids.end() ? nullptr : it->second;
}

void Scene::ForEach(const std::function<void(SceneObject&)>& fn) const {
  std::vector<SceneObject*> all;
  for (size_t i = 0; i < roots_.size(); ++i) Collect(*roots_[i], all);
  for (size_t i = 0; i < impl_->templates.size(); ++i) Collect(*impl_->templates[i], all);
  for (SceneObject* o : all)
    if (!Removing(*o)) fn(*o);
}

namespace {
Component* FirstActiveIn(SceneObject& o, bool (*accepts)(const Component*)) {
  if (!o.ActiveInScene() || Removing(o)) return nullptr;
  for (Component* c : o.Components())
    if (accepts(c)) return c;
  auto& kids = A::Children(o);
  for (size_t i = 0; i < kids.size(); ++i)
    if (Component* c = FirstActiveIn(*kids[i], accepts)) return c;
  return nullptr;
}
}  // namespace

Component* Scene::FindFirstActive(bool (*accepts)(const Component*)) const {
  if (!accepts) return nullptr;
  for (size_t i = 0; i < roots_.size(); ++i)
    if (Component* c = FirstActiveIn(*roots_[i], accepts)) return c;
  return nullptr;
}

size_t Scene::ObjectCount() const { return impl_->objectCount; }

SceneObject& Scene::Instantiate(const SceneObject& original, Vec3 position, Quat rotation, SceneObject* parent,
                               const SceneObject* maker) {
  if (parent && (A::SceneOf(*parent) != this || Removing(*parent))) parent = nullptr;
  Impl& m = *impl_;
  ++m.holds;
  m.copyOf.clear();
  const bool asTemplate = parent && parent->IsTemplate();
  std::vector<SceneObject*> originals;
  Collect(const_cast<SceneObject&>(original), originals);
  std::vector<SceneObject*> copies;
  m.CopyObjects(originals, parent, asTemplate, copies);
  m.GiveCopyIds(copies, original, maker ? maker : m.running);
  SceneObject& root = *copies.front();

  // Components first, all of them, so references between them can be remapped.
  std::vector<std::pair<Component*, Component*>> made;  // (original, copy)
  for (size_t k = 0; k < copies.size() && k < originals.size(); ++k) {
    for (Component* src : originals[k]->Components()) {
      const host::ComponentType* type = A::Type(*src);
      if (!type || !type->factory) continue;
      std::unique_ptr<Component> owned = type->factory();
      Component& c = *owned;
      A::Object(c) = copies[k];
      A::Type(c) = type;
      A::Enabled(c) = src->Enabled();
      A::ComponentList(*copies[k]).push_back(&c);
      A::OwnedComponents(*copies[k]).push_back(std::move(owned));
      made.emplace_back(src, &c);
    }
  }
  for (auto& [src, dst] : made) m.CopyValue(A::Type(*src)->record, dst, src);
  m.copyOf.clear();

  // Placement: world position and rotation given, local scale kept.
  if (parent) {
    A::LocalPosition(root) = parent->InverseTransformPoint(position);
    A::LocalRotation(root) = (parent->Rotation().Inverse() * rotation).Normalized();
  } else {
    A::LocalPosition(root) = position;
    A::LocalRotation(root) = rotation;
  }
  A::WorldChanged(root);
  m.SetActiveFlags(root, !parent || parent->ActiveInScene());

  if (!asTemplate) {
    for (auto& pair : made)
      for (size_t i = 0; i < m.observers.size(); ++i) m.observers[i]->OnComponentAdded(*pair.second);
    if (m.Hooks()) {
      for (auto& pair : made)
        if (A::Enabled(*pair.second) && !Removing(*pair.second)) m.Create(*pair.second);
      for (auto& pair : made) m.UpdateLive(*pair.second);
    }
  }
  --m.holds;
  m.FreeIfIdle();
  return root;
}

namespace {
size_t CountObjects(const SceneObject& o) {
  size_t n = 1;
  for (int k = 0; k < o.ChildCount(); ++k) n += CountObjects(*o.Child(k));
  return n;
}

std::string PathOf(const SceneObject& o) {
  return o.Parent() ? PathOf(*o.Parent()) + "/" + o.Name() : o.Name();
}
}  // namespace

SceneObject* Scene::InstantiateWithinLimits(const SceneObject& original, Vec3 position, Quat rotation,
                                            SceneObject* parent, const SceneObject* maker) {
  Impl& m = *impl_;
  const size_t count = CountObjects(original);
  std::string limit;
  if (m.copyDepth >= kMaxCopyDepth)
    limit = "copies made while copying, " + std::to_string(kMaxCopyDepth) + " deep (the limit of copying)";
  else if (m.createdThisFrame + count > kMaxCreatedPerFrame)
    limit = "more than " + std::to_string(kMaxCreatedPerFrame) + " objects made in one frame (the limit of a frame)";
  else if (m.objectCount + count > kMaxObjects)
    limit = "more than " + std::to_string(kMaxObjects) + " objects in the scene (the limit of a scene)";
  if (!limit.empty()) {
    if (!m.droppedThisFrame) host::log::Write(name + ": copies of \"" + PathOf(original) + "\" dropped: " + limit);
    m.droppedThisFrame = true;
    return nullptr;
  }
  m.createdThisFrame += count;
  struct Depth {
    int& d;
    explicit Depth(int& depth) : d(depth) { ++d; }
    ~Depth() { --d; }
  } depth(m.copyDepth);
  return &Instantiate(original, position, rotation, parent, maker);
}

void Scene::Destroy(SceneObject& object, double atTime) {
  if (A::SceneOf(object) != this || Removing(object)) return;
  A::DestroyPending(object) = true;
  for (Impl::DueDestroy& d : impl_->due)
    if (d.object.Get() == &object) {
      d.at = std::min(d.at, atTime);
      return;
    }
  impl_->due.push_back(Impl::DueDestroy{atTime, host::Ref<SceneObject>(&object)});
}

void Scene::DestroyImmediate(SceneObject& object) { impl_->RemoveNow(object); }

bool Scene::Reparent(SceneObject& o, SceneObject* parent, bool keepWorld) {
  if (A::SceneOf(o) != this || Removing(o)) return false;
  if (parent == o.Parent()) return true;
  if (parent) {
    if (A::SceneOf(*parent) != this || Removing(*parent) || parent->IsTemplate() != o.IsTemplate()) return false;
    for (SceneObject* p = parent; p; p = p->Parent())
      if (p == &o) return false;
  }
  const Vec3 worldPos = o.Position();
  const Quat worldRot = o.Rotation();
  const Vec3 worldScale = o.LossyScale();
  impl_->Detach(o);
  A::Parent(o) = parent;
  (parent ? A::Children(*parent) : impl_->TopList(o.IsTemplate())).push_back(&o);
  if (keepWorld) {
    if (parent) {
      A::LocalPosition(o) = parent->InverseTransformPoint(worldPos);
      A::LocalRotation(o) = (parent->Rotation().Inverse() * worldRot).Normalized();
      A::LocalScale(o) = SafeDiv(worldScale, parent->LossyScale());
    } else {
      A::LocalPosition(o) = worldPos;
      A::LocalRotation(o) = worldRot;
      A::LocalScale(o) = worldScale;
    }
  }
  A::WorldChanged(o);
  Impl::Hold hold(*impl_);
  NotifyTransformChanged(o);
  impl_->PropagateActive(o, !parent || parent->ActiveInScene());
  return true;
}

void Scene::BeginFrame() {
  impl_->createdThisFrame = 0;
  impl_->droppedThisFrame = false;
  ++impl_->holds;
  impl_->inFrame = true;
  impl_->pendingAtFrameStart = impl_->pending.size();
}

void Scene::EndFrame() {
  impl_->inFrame = false;
  if (impl_->holds > 0) --impl_->holds;
  impl_->FreeIfIdle();
}

void Scene::RunPhysicsStepHooks() {
  Impl& m = *impl_;
  if (!m.Hooks()) return;
  ++m.holds;
  auto& list = m.physics;
  const size_t n = list.size();
  size_t w = 0;
  for (size_t i = 0; i < n; ++i) {
    Component* c = list[i];
    if (!A::Live(*c) || Removing(*c)) {
      A::State(*c) &= static_cast<uint8_t>(~A::kCompInPhysics);
      continue;
    }
    list[w++] = c;
    Impl::Running r(m, *c);
    c->OnPhysicsStep();
  }
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(w), list.begin() + static_cast<std::ptrdiff_t>(n));
  --m.holds;
  m.FreeIfIdle();
}

void Scene::DispatchZoneEnter(SceneObject& object, host::Collider& other) {
  if (!impl_->Hooks() || Removing(object)) return;
  Impl::Hold hold(*impl_);
  auto& comps = A::ComponentList(object);
  for (size_t i = 0; i < comps.size() && !Removing(object); ++i) {
    Component& c = *comps[i];
    if (A::Live(c) && (MaskOf(c) & host::kHookZoneEnter) && impl_->StartedForEvent(c)) {
      Impl::Running r(*impl_, c);
      c.OnZoneEnter(other);
    }
  }
}

void Scene::DispatchZoneExit(SceneObject& object, host::Collider& other) {
  if (!impl_->Hooks() || Removing(object)) return;
  Impl::Hold hold(*impl_);
  auto& comps = A::ComponentList(object);
  for (size_t i = 0; i < comps.size() && !Removing(object); ++i) {
    Component& c = *comps[i];
    if (A::Live(c) && (MaskOf(c) & host::kHookZoneExit) && impl_->StartedForEvent(c)) {
      Impl::Running r(*impl_, c);
      c.OnZoneExit(other);
    }
  }
}

void Scene::RunFirstFrames() {
  Impl& m = *impl_;
  if (!m.Hooks()) return;
  ++m.holds;
  auto& list = m.pending;
  // Components queued during this frame (by these hooks too) wait for the next one.
  const size_t n = m.inFrame ? std::min(m.pendingAtFrameStart, list.size()) : list.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = list[i];
    A::FirstFrameQueued(*c) = false;
    if (Removing(*c) || A::FirstFrameDone(*c) || !A::Live(*c)) continue;
    A::FirstFrameDone(*c) = true;
    if (MaskOf(*c) & host::kHookFirstFrame) {
      Impl::Running r(m, *c);
      c->OnFirstFrame();
    }
    if (A::Live(*c) && !Removing(*c)) m.Join(*c);
  }
  list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(n));
  m.pendingAtFrameStart = 0;
  --m.holds;
  m.FreeIfIdle();
}

void Scene::RunFrameHooks() {
  Impl& m = *impl_;
  if (!m.Hooks()) return;
  ++m.holds;
  auto& list = m.frame;
  const size_t n = list.size();
  size_t w = 0;
  m.walkingFrame = true;
  for (size_t i = 0; i < n; ++i) {
    Component* c = list[i];
    if (!A::Live(*c) || !A::FrameWanted(*c) || Removing(*c)) {
      A::State(*c) &= static_cast<uint8_t>(~A::kCompInFrame);
      // Dropped for not being live, it joins again at the end; paused, it keeps its place.
      if (!A::Live(*c) || Removing(*c)) A::FrameOrder(*c) = 0;
      continue;
    }
    list[w++] = c;
    m.walkingOrder = A::FrameOrder(*c);
    Impl::Running r(m, *c);
    c->OnFrame();
  }
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(w), list.begin() + static_cast<std::ptrdiff_t>(n));
  m.walkingFrame = false;
  for (size_t k = 0; k < m.frameRejoins.size(); ++k) {
    Component* c = m.frameRejoins[k];
    // Still ahead of the walk, it would have been walked: dropped there if not live then.
    if (m.frameRejoinAhead[k] && (!A::Live(*c) || Removing(*c))) {
      A::State(*c) &= static_cast<uint8_t>(~A::kCompInFrame);
      A::FrameOrder(*c) = 0;
      continue;
    }
    m.InsertInFramePlace(*c);
  }
  m.frameRejoins.clear();
  m.frameRejoinAhead.clear();
  --m.holds;
  m.FreeIfIdle();
}

void Scene::RemoveDueObjects(double now) {
  Impl& m = *impl_;
  ++m.holds;
  size_t w = 0;
  for (size_t i = 0; i < m.due.size(); ++i) {  // removals may ask for more; they are seen too
    Impl::DueDestroy d = m.due[i];
    SceneObject* o = d.object.Get();
    if (!o) continue;
    if (d.at <= now + kDueTolerance) {
      m.RemoveNow(*o);
      continue;
    }
    m.due[w++] = d;
  }
  m.due.resize(w);
  --m.holds;
  m.FreeIfIdle();
}

void Scene::AddObserver(SceneObserver* observer) {
  if (observer && std::find(impl_->observers.begin(), impl_->observers.end(), observer) == impl_->observers.end())
    impl_->observers.push_back(observer);
}

void Scene::RemoveObserver(SceneObserver* observer) { std::erase(impl_->observers, observer); }

void Scene::NotifyTransformChanged(SceneObject& object) {
  if (object.IsTemplate()) return;
  auto& obs = impl_->observers;
  for (size_t i = 0; i < obs.size(); ++i) obs[i]->OnTransformChanged(object);
}

void Scene::NotifyActiveChanged(SceneObject& object) {
  if (Removing(object)) return;
  SceneObject* parent = object.Parent();
  Impl::Hold hold(*impl_);
  impl_->PropagateActive(object, !parent || parent->ActiveInScene());
}

void Scene::NotifyEnabledChanged(Component& component) {
  if (!impl_->Hooks() || Removing(component) || component.Object().IsTemplate()) return;
  Impl::Hold hold(*impl_);
  if (A::Enabled(component)) impl_->Create(component);
  impl_->UpdateLive(component);
}

void Scene::NotifyFrameWantedChanged(Component& component) {
  if (!impl_->Hooks() || Removing(component)) return;
  if (A::FrameWanted(component) && A::Live(component) && A::FirstFrameDone(component)) impl_->Join(component);
}

}  // namespace engine
