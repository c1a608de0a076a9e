#pragma once
// The scene: owns every object and component, and runs the lifecycle hooks in the frame
// order. Game code never sees this class; it reaches the scene through host/.
//
// Lifecycle of a component (template objects get no hooks at all):
// - OnCreate once, when its object is created: at Start() for what was built before, at once
//   for objects made later (Instantiate, AddComponent). It runs whether or not the object is
//   active; a component that is switched off gets it when it is first switched on instead.
// - Live = created, enabled and its object active in the scene. A component that becomes
//   live for the first time gets OnFirstFrame in the next RunFirstFrames, and only after that
//   OnPhysicsStep and OnFrame. One switched off before its turn waits until it is on again.
//   A zone event never reaches a component before its first frame: one that becomes live
//   during the physics steps and is reached by a zone event gets its first frame just then.
// - OnDeactivate whenever a live component stops being live: switched off, its object or an
//   ancestor switched off, its object removed, or the scene torn down.
// - Hook lists hold only components whose type overrides the hook; changes made by hooks
//   while a list is walked (making, removing, switching objects) are safe.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace engine {

// Subsystems (physics, navigation, animation, UI, rendering) watch the scene through this.
class SceneObserver {
 public:
  virtual ~SceneObserver() = default;
  virtual void OnComponentAdded(host::Component& /*c*/) {}
  virtual void OnComponentRemoved(host::Component& /*c*/) {}
  // The object's active-in-scene state may have changed (called for each object of the
  // subtree whose state did change).
  virtual void OnActiveInSceneChanged(host::SceneObject& /*o*/) {}
  // The object's world transform changed (called for the object that was moved; its
  // descendants moved with it).
  virtual void OnTransformChanged(host::SceneObject& /*o*/) {}
};

class Scene {
 public:
  Scene();
  ~Scene();  // tears down: OnDeactivate for every live component, then frees everything
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  std::string name;  // shown in messages; the file it came from

  // --- Building (scene loader, tests). No hooks run until Start(). ---
  host::SceneObject& CreateObject(std::string_view name, host::SceneObject* parent = nullptr, bool isTemplate = false);
  // Constructs a component of the type on the object (code defaults, no hooks yet when the
  // scene has not started; after Start() its OnCreate runs at once).
  host::Component& AddComponent(host::SceneObject& object, const host::ComponentType& type);
  template <class T>
  T& AddComponent(host::SceneObject& object);  // by registered C++ type
  // Room for `count` more components on the object, for a loader that knows how many come.
  void ReserveComponents(host::SceneObject& object, size_t count);
  // Gives the object a fixed id (scene files). Objects get a fresh runtime id when created
  // (copies made by Instantiate one derived from their maker);
  // an id taken by another object whose id was given this way throws std::invalid_argument
  // naming both (FindById tells beforehand whether an id is free). An object holding an id
  // from the runtime counter gives it up and takes a fresh one instead.
  void SetId(host::SceneObject& object, host::ObjectId id);
  // Runs every OnCreate of the objects present (templates excluded), then queues their
  // first frames. Called once, after loading.
  void Start();
  bool Started() const { return started_; }
  // OnDeactivate for every live component, after which no hook runs any more. The
  // destructor does it when nobody did; the Engine calls it while its subsystems are still
  // attached, so those hooks may still use them.
  void Teardown();

  // --- Lookup ---
  // Top-level objects of the scene in order, templates not included.
  const std::vector<host::SceneObject*>& Roots() const { return roots_; }
  // Top-level template objects in order.
  const std::vector<host::SceneObject*>& Templates() const;
  // Path of names from the top, "World/Island_2_3/DigZone"; templates are found too.
  host::SceneObject* Find(std::string_view path) const;
  host::SceneObject* FindById(host::ObjectId id) const;
  // Every object, depth first in scene order, templates included.
  void ForEach(const std::function<void(host::SceneObject&)>& fn) const;
  // Every component of the scene's objects (templates not included), depth first in scene
  // order, that `accepts` takes: how a subsystem joining a built scene takes in its kinds.
  // `accepts(component)` is asked once per component type, with one component of it, so its
  // answer must depend on the type alone; `visit(component)` runs for each one taken. The
  // order is worked out once and shared by the subsystems attaching one after another, each
  // of them only looking at the components of its kinds.
  template <class Accepts, class Visit>
  void ForEachComponent(const Accepts& accepts, Visit&& visit) const;
  host::Component* FindFirstActive(bool (*accepts)(const host::Component*)) const;
  size_t ObjectCount() const;  // objects held, templates included

  // --- Making and removing objects during play ---
  // The copy's ids come from its maker (the object named, else the one whose hook is
  // running, else none), the original and how many copies of it that maker made before, so
  // they are the same on every launch whatever else was copied first.
  host::SceneObject& Instantiate(const host::SceneObject& original, host::Vec3 position, host::Quat rotation,
                                 host::SceneObject* parent = nullptr, const host::SceneObject* maker = nullptr);
  // Whatever a scene asks for, play makes a bounded number of objects: at most
  // kMaxCreatedPerFrame in one frame (a whole 32 x 32-island world is about 110,000), copies
  // made by the creation hooks of copies at most kMaxCopyDepth deep, and no more than
  // kMaxObjects in the scene. The copy, or nullptr past a limit, with one log line a frame
  // naming the scene, the original and the limit (the game's own calls go through here).
  static constexpr size_t kMaxCreatedPerFrame = 250'000;
  static constexpr int kMaxCopyDepth = 64;
  static constexpr size_t kMaxObjects = 2'000'000;
  host::SceneObject* InstantiateWithinLimits(const host::SceneObject& original, host::Vec3 position,
                                             host::Quat rotation, host::SceneObject* parent = nullptr,
                                             const host::SceneObject* maker = nullptr);
  void Destroy(host::SceneObject& object, double atTime);  // removed in the first frame at or after atTime
  void DestroyImmediate(host::SceneObject& object);
  // Moves an object under a new parent (nullptr: the top). Refused (returns false) when the
  // parent is the object itself or below it, belongs to another scene, or is a template
  // while the object is not (or the other way round).
  bool Reparent(host::SceneObject& object, host::SceneObject* parent, bool keepWorld);

  // --- Frame stages, called by Engine::Frame in order ---
  // Between BeginFrame and EndFrame removed objects are only unlinked; their memory is
  // freed at EndFrame, so a hook that removes its own object returns safely.
  void BeginFrame();
  void EndFrame();
  void RunPhysicsStepHooks();
  void DispatchZoneEnter(host::SceneObject& object, host::Collider& other);
  void DispatchZoneExit(host::SceneObject& object, host::Collider& other);
  void RunFirstFrames();
  void RunFrameHooks();
  void RemoveDueObjects(double now);

  // Observers hear of changes made after they are added, never of template objects; an
  // observer that joins a built scene looks at what is there with ForEachComponent.
  void AddObserver(SceneObserver* observer);
  void RemoveObserver(SceneObserver* observer);

  // Called by SceneObject and Component when their state changes.
  void NotifyTransformChanged(host::SceneObject& object);
  void NotifyActiveChanged(host::SceneObject& object);
  void NotifyEnabledChanged(host::Component& component);
  void NotifyFrameWantedChanged(host::Component& component);

 private:
  void WalkComponents(bool (*accepts)(const void*, host::Component&), const void* acceptsWith,
                      void (*visit)(void*, host::Component&), void* visitWith) const;

  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::vector<host::SceneObject*> roots_;
  bool started_ = false;
};

template <class T>
T& Scene::AddComponent(host::SceneObject& object) {
  const host::ComponentType* type = host::Registry().Find(typeid(T));
  if (!type) std::abort();  // T was never registered
  return static_cast<T&>(AddComponent(object, *type));
}

template <class Accepts, class Visit>
void Scene::ForEachComponent(const Accepts& accepts, Visit&& visit) const {
  auto ask = [&accepts](host::Component& c) -> bool { return accepts(c); };
  auto go = [&visit](host::Component& c) { visit(c); };
  using Ask = decltype(ask);
  using Go = decltype(go);
  WalkComponents([](const void* a, host::Component& c) { return (*static_cast<const Ask*>(a))(c); }, &ask,
                 [](void* v, host::Component& c) { (*static_cast<Go*>(v))(c); }, &go);
}

}  // namespace engine
