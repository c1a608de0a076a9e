#pragma once
// The scene: owns every object and component, and runs the lifecycle hooks in the frame
// order. Game code never sees this class; it reaches the scene through host/.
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
  void SetId(host::SceneObject& object, host::ObjectId id);
  // Runs every OnCreate of the objects present (templates excluded), then queues their
  // first frames. Called once, after loading.
  void Start();
  bool Started() const { return started_; }

  // --- Lookup ---
  const std::vector<host::SceneObject*>& Roots() const { return roots_; }
  // Path of names from the top, "World/Island_2_3/DigZone"; templates are found too.
  host::SceneObject* Find(std::string_view path) const;
  host::SceneObject* FindById(host::ObjectId id) const;
  // Every object, depth first in scene order, templates included.
  void ForEach(const std::function<void(host::SceneObject&)>& fn) const;
  host::Component* FindFirstActive(bool (*accepts)(const host::Component*)) const;
  size_t ObjectCount() const;

  // --- Making and removing objects during play ---
  host::SceneObject& Instantiate(const host::SceneObject& original, host::Vec3 position, host::Quat rotation,
                                 host::SceneObject* parent = nullptr);
  void Destroy(host::SceneObject& object, double atTime);  // removed in the first frame at or after atTime
  void DestroyImmediate(host::SceneObject& object);

  // --- Frame stages, called by Engine::Frame in order ---
  void RunPhysicsStepHooks();
  void DispatchZoneEnter(host::SceneObject& object, host::Collider& other);
  void DispatchZoneExit(host::SceneObject& object, host::Collider& other);
  void RunFirstFrames();
  void RunFrameHooks();
  void RemoveDueObjects(double now);

  void AddObserver(SceneObserver* observer);
  void RemoveObserver(SceneObserver* observer);

  // Called by SceneObject and Component when their state changes.
  void NotifyTransformChanged(host::SceneObject& object);
  void NotifyActiveChanged(host::SceneObject& object);
  void NotifyEnabledChanged(host::Component& component);
  void NotifyFrameWantedChanged(host::Component& component);

 private:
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

}  // namespace engine
