#pragma once
// Private to the scene's own files (scene*.cpp): the shared helpers and the scene's inner
// state, whose operations live in the file of their concern.

#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/access.h"
#include "engine/core/id_table.h"
#include "engine/core/scene.h"
#include "engine/core/spare_objects.h"

namespace engine {

using host::Component;
using host::EngineAccess;
using host::ObjectId;
using host::Quat;
using host::SceneObject;
using host::Vec3;
using A = host::EngineAccess;

// Helpers of the scene's files only.
namespace scene_internal {

// A removal asked for after a delay is due when the scene time has reached it, up to the
// rounding of float frame times (three frames of 0.1 s cover a delay of 0.3 s).
inline constexpr double kDueTolerance = 1e-6;

// Runtime ids start far above the ids scene files derive (which stay within 32 bits).
inline constexpr ObjectId kRuntimeIdBase = ObjectId{1} << 40;

// Ids of copies made during play are derived from what made them, so the same copy has the
// same id on every launch whatever else was made first: the root of a copy from the maker's
// id, the original's id and how many copies of that original the maker had made before; each
// further object of the copy from the root's id and its place in the copy. They lie in
// [2^40, 2^40 + 2^61), clear of the ids scene files give.
inline uint64_t Mix(uint64_t x) {  // splitmix64's finaliser: every input bit moves every output bit
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}
inline uint64_t Combine(uint64_t a, uint64_t b) { return Mix(Mix(a) ^ b); }
inline ObjectId CopyIdFrom(uint64_t hash) { return kRuntimeIdBase + static_cast<ObjectId>(hash >> 3); }

// Object slots are shared by every scene of the process, since Refs check one table.
inline std::vector<uint32_t>& FreeSlots() {
  static std::vector<uint32_t> slots;
  return slots;
}

inline void TakeSlot(SceneObject& o) {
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

inline void ReleaseSlot(SceneObject& o) {
  auto& gens = host::detail::SlotGenerations();
  const uint32_t slot = A::Slot(o);
  if (slot < gens.size() && gens[slot] == A::Generation(o)) {
    ++gens[slot];
    FreeSlots().push_back(slot);
  }
}

inline bool Removing(const SceneObject& o) { return (A::State(o) & A::kObjRemoving) != 0; }
inline bool Removing(Component& c) { return (A::State(c) & A::kCompRemoving) != 0; }
inline uint32_t MaskOf(Component& c) { return A::Type(c) ? A::Type(c)->hookMask : 0; }
inline constexpr uint32_t kStartStageHooks = host::kHookFirstFrame | host::kHookFrame | host::kHookPhysicsStep;

inline void Collect(SceneObject& o, std::vector<SceneObject*>& out) {
  out.push_back(&o);
  auto& kids = A::Children(o);
  for (size_t i = 0; i < kids.size(); ++i) Collect(*kids[i], out);
}

// Component-wise a / b, with 0 where b is 0 (a flattened axis cannot be undone).
inline Vec3 SafeDiv(Vec3 a, Vec3 b) {
  return {b.x != 0 ? a.x / b.x : 0.0f, b.y != 0 ? a.y / b.y : 0.0f, b.z != 0 ? a.z / b.z : 0.0f};
}
}  // namespace scene_internal
using namespace scene_internal;

struct Scene::Impl {
  Scene* self = nullptr;
  std::vector<SceneObject*> templates;
  IdTable ids;
  ObjectId nextRuntimeId = kRuntimeIdBase;
  size_t objectCount = 0;
  size_t componentCount = 0;  // on the objects held, templates included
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

  // Removed objects, freed once no hook list is being walked: kept for new objects.
  std::vector<SceneObject*> graveyard;
  SpareObjects spare;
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

  // The components in scene order, templates left out (ForEachComponent, Start): worked out
  // when asked and kept while no object or component is made, moved or removed.
  struct ComponentOrder {
    std::vector<Component*> components;
    std::vector<uint16_t> kinds;                    // per component: its type's place in `types`
    std::vector<const host::ComponentType*> types;  // in the order first met
    std::vector<Component*> samples;                // the first component of each type
    uint64_t builtAt = 0;                           // `structure` when it was worked out
    bool built = false;
  };
  // The kind of components asked about one by one: those without a registered type, and
  // those of types met after the first 65,534 (more than a kind number holds).
  static constexpr uint16_t kAskEach = 0xFFFF;
  ComponentOrder order;
  uint64_t structure = 0;  // changes to the objects and their components so far
  void Changed() { ++structure; }
  // The order as it is now, taken out of the scene while it is walked (hooks run meanwhile
  // may change the scene), and given back after: kept if nothing changed, else dropped.
  ComponentOrder TakeOrder();
  void GiveBackOrder(ComponentOrder&& taken);

  std::vector<SceneObject*>& TopList(bool isTemplate) { return isTemplate ? templates : self->roots_; }
  bool Hooks() const { return self->started_ && !tearing; }

  // The object tree (scene.cpp).
  SceneObject& NewObject(std::string_view name, SceneObject* parent, bool isTemplate);
  void Detach(SceneObject& o);

  // Ids (scene_ids.cpp).
  ObjectId NextId();
  // Gives the objects of a fresh copy (depth first, its root first) the ids derived from
  // what made it (see CopyIdFrom).
  void GiveCopyIds(const std::vector<SceneObject*>& copies, const SceneObject& original, const SceneObject* maker);

  // The lifecycle and the hook lists (scene_hooks.cpp).
  void Join(Component& c);
  // A component paused in place is listed again where it would be had it never paused
  // (while the list is walked, once the walk is over).
  void PutBackInPlace(Component& c);
  // A component paused in place that stops being live: it would have stayed listed and been
  // dropped by the next walk, so it is listed again for that walk to drop.
  void ListForDrop(Component& c);
  void InsertInFramePlace(Component& c);
  // Brings the component's live state up to date and runs what the change calls for.
  void UpdateLive(Component& c);
  // A zone event for a live component still waiting for its first frame (it became live
  // during this frame's physics steps) runs that first frame now, just before the event, so
  // no component hears of a zone before its own first-frame hook and no event is lost.
  // Returns whether the component is still live to receive the event.
  bool StartedForEvent(Component& c);
  void Create(Component& c);
  void PropagateActive(SceneObject& o, bool parentActive);

  // Removal (scene_destroy.cpp).
  void FreeIfIdle();
  // Lists reused by removals (which may nest through hooks), so removing objects during
  // play allocates nothing once the lists have grown.
  std::deque<std::vector<SceneObject*>> scratch;  // a deque: growing keeps references
  size_t scratchDepth = 0;
  void RemoveNow(SceneObject& root);
  void DeleteTree(SceneObject* o);

  // Copying (scene_instantiate.cpp).
  // Each original of the copy being made and its copy, sorted by original once complete.
  std::vector<std::pair<const SceneObject*, SceneObject*>> copyOf;
  SceneObject* CopyOf(const SceneObject* original) const;  // null outside the copy
  // Lists reused by copies, one set per copy being made (copies nest through hooks).
  struct CopyLists {
    std::vector<SceneObject*> originals, copies;
    std::vector<size_t> ancestry;
    std::vector<std::pair<Component*, Component*>> made;  // (original, copy)
  };
  std::deque<CopyLists> copyLists;
  size_t copyListsDepth = 0;
  Component* MapComponent(Component* c) const;
  void CopyValue(const host::TypeDesc& t, void* dst, void* src);
  // Copies the objects of `originals` (a depth-first list of a subtree, its root first) in
  // the same order. Working from the list keeps a copy placed inside its own original from
  // being copied again.
  void CopyObjects(const std::vector<SceneObject*>& originals, SceneObject* parent, bool isTemplate,
                   std::vector<SceneObject*>& copies, std::vector<size_t>& ancestry);
  void SetActiveFlags(SceneObject& o, bool parentActive);
};

}  // namespace engine
