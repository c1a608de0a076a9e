#pragma once
// The base of every component attached to a scene object. The host calls the hooks on its
// single main thread, one at a time; a component only pays for the hooks it overrides.
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>

#include "host/ref.h"

namespace host {

class SceneObject;
class Collider;
struct ComponentType;

namespace detail {
// The engine's storage for scene objects, components and their lists (engine/core/object_storage.h).
void* TakeStorage(std::size_t size);
void GiveStorage(void* p, std::size_t size) noexcept;
}  // namespace detail

// Lists that belong to a scene object, kept in the same storage as the object, so an
// object's list made just after it lies beside the last object's list.
template <class T>
struct StorageAllocator {
  using value_type = T;
  StorageAllocator() = default;
  template <class U>
  StorageAllocator(const StorageAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(detail::TakeStorage(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { detail::GiveStorage(p, n * sizeof(T)); }
  friend bool operator==(const StorageAllocator&, const StorageAllocator&) { return true; }
};

enum HookBits : uint32_t {
  kHookCreate = 1u << 0,
  kHookFirstFrame = 1u << 1,
  kHookFrame = 1u << 2,
  kHookPhysicsStep = 1u << 3,
  kHookZoneEnter = 1u << 4,
  kHookZoneExit = 1u << 5,
  kHookDeactivate = 1u << 6,
};

class Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;

  // Components of one size made together lie together (engine/core/object_storage.h).
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;
  static void* operator new(std::size_t size, std::align_val_t align) { return ::operator new(size, align); }
  static void operator delete(void* p, std::size_t, std::align_val_t align) noexcept { ::operator delete(p, align); }
  static void* operator new(std::size_t, void* at) noexcept { return at; }
  static void operator delete(void*, void*) noexcept {}

  SceneObject& Object() const { return *object_; }
  const ComponentType& Type() const { return *type_; }
  std::string_view TypeName() const;

  // A switched-off component receives no hooks.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled and its object active in the scene.
  bool IsLive() const;

  // A component whose OnFrame has nothing to do for a while may stop being called until it
  // asks again; this changes nothing but the cost of idle frames.
  void SetFrameHookWanted(bool wanted);
  bool FrameHookWanted() const { return frameWanted_; }
  // The same pause for a component whose frame work must keep its order against the
  // others' (a countdown that others read or change in the same frame): resumed, it is
  // called in the place it had among the frame hooks, as if it had never paused.
  void PauseFrameHook() { SetFrameHookKeepingPlace(false); }
  void ResumeFrameHook() { SetFrameHookKeepingPlace(true); }
  bool FrameHookPaused() const { return keepFramePlace_ && !frameWanted_; }

  template <class T>
  T* GetComponent() const;

  // Hooks. Only those a component type overrides are ever called.
  virtual void OnCreate() {}
  virtual void OnFirstFrame() {}
  virtual void OnFrame() {}
  virtual void OnPhysicsStep() {}
  virtual void OnZoneEnter(Collider& /*other*/) {}
  virtual void OnZoneExit(Collider& /*other*/) {}
  virtual void OnDeactivate() {}

 private:
  friend class EngineAccess;
  void SetFrameHookKeepingPlace(bool wanted);
  SceneObject* object_ = nullptr;
  const ComponentType* type_ = nullptr;
  bool enabled_ = true;
  bool frameWanted_ = true;
  bool created_ = false;
  bool firstFrameDone_ = false;
  bool firstFrameQueued_ = false;
  bool live_ = false;  // last state seen by the lifecycle, for OnDeactivate
  uint8_t coreState_ = 0;  // lifecycle bookkeeping of the scene (hook lists, removal)
  bool keepFramePlace_ = false;  // paused with PauseFrameHook: rejoins the frame hooks in place
  uint64_t frameOrder_ = 0;      // place among the frame hooks, given when it first joins them
};

// Which hooks T overrides, found at compile time so the engine can list a component only
// under the hooks it implements.
template <class T>
constexpr uint32_t HookMaskOf() {
  uint32_t m = 0;
  if constexpr (!std::is_same_v<decltype(&T::OnCreate), decltype(&Component::OnCreate)>) m |= kHookCreate;
  if constexpr (!std::is_same_v<decltype(&T::OnFirstFrame), decltype(&Component::OnFirstFrame)>) m |= kHookFirstFrame;
  if constexpr (!std::is_same_v<decltype(&T::OnFrame), decltype(&Component::OnFrame)>) m |= kHookFrame;
  if constexpr (!std::is_same_v<decltype(&T::OnPhysicsStep), decltype(&Component::OnPhysicsStep)>) m |= kHookPhysicsStep;
  if constexpr (!std::is_same_v<decltype(&T::OnZoneEnter), decltype(&Component::OnZoneEnter)>) m |= kHookZoneEnter;
  if constexpr (!std::is_same_v<decltype(&T::OnZoneExit), decltype(&Component::OnZoneExit)>) m |= kHookZoneExit;
  if constexpr (!std::is_same_v<decltype(&T::OnDeactivate), decltype(&Component::OnDeactivate)>) m |= kHookDeactivate;
  return m;
}

}  // namespace host

#include <type_traits>
