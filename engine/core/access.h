#pragma once
// The engine's view of the private state of scene objects and components. Only the core
// scene code uses it; everything else goes through the public interfaces.
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "host/component.h"
#include "host/scene_object.h"

namespace engine {
class Scene;
}

namespace host {

class EngineAccess {
 public:
  // Bits of Component::coreState_.
  static constexpr uint8_t kCompRemoving = 1u << 0;   // its object is being removed
  static constexpr uint8_t kCompInFrame = 1u << 1;    // listed for OnFrame
  static constexpr uint8_t kCompInPhysics = 1u << 2;  // listed for OnPhysicsStep
  // Bits of SceneObject::coreState_.
  static constexpr uint8_t kObjRemoving = 1u << 0;  // removal has begun
  static constexpr uint8_t kObjAutoId = 1u << 1;    // id came from the runtime counter

  // A new object in storage of sizeof(SceneObject) bytes, aligned as operator new aligns.
  static SceneObject* NewObject(void* storage) { return new (storage) SceneObject(); }
  // Makes a removed object (its components already gone) a freshly made one again, in
  // place: every field as a new object has it, only its lists and strings keep the room
  // they had grown, so filling them again allocates nothing.
  static void Renew(SceneObject& o) {
    std::string name = std::move(o.name_), tag = std::move(o.tag_);
    std::vector<SceneObject*> children = std::move(o.children_);
    std::vector<std::unique_ptr<Component>> owned = std::move(o.components_);
    SceneObject::ComponentList ptrs = std::move(o.componentPtrs_);
    o.~SceneObject();
    new (&o) SceneObject();
    name.clear();
    tag.clear();
    children.clear();
    owned.clear();
    ptrs.clear();
    o.name_ = std::move(name);
    o.tag_ = std::move(tag);
    o.children_ = std::move(children);
    o.components_ = std::move(owned);
    o.componentPtrs_ = std::move(ptrs);
  }

  // --- objects ---
  static std::string& Name(SceneObject& o) { return o.name_; }
  static std::string& Tag(SceneObject& o) { return o.tag_; }
  static ObjectId& Id(SceneObject& o) { return o.id_; }
  static int& Layer(SceneObject& o) { return o.layer_; }
  static bool& ActiveSelf(SceneObject& o) { return o.activeSelf_; }
  static bool& ActiveInScene(SceneObject& o) { return o.activeInScene_; }
  static bool& IsTemplate(SceneObject& o) { return o.isTemplate_; }
  static bool& DestroyPending(SceneObject& o) { return o.destroyPending_; }
  static uint32_t& Slot(SceneObject& o) { return o.slot_; }
  static uint32_t& Generation(SceneObject& o) { return o.generation_; }
  static uint8_t& State(SceneObject& o) { return o.coreState_; }
  static uint8_t State(const SceneObject& o) { return o.coreState_; }
  static Vec3& LocalPosition(SceneObject& o) { return o.localPosition_; }
  static Quat& LocalRotation(SceneObject& o) { return o.localRotation_; }
  static Vec3& LocalScale(SceneObject& o) { return o.localScale_; }
  static SceneObject*& Parent(SceneObject& o) { return o.parent_; }
  static std::vector<SceneObject*>& Children(SceneObject& o) { return o.children_; }
  static std::vector<std::unique_ptr<Component>>& OwnedComponents(SceneObject& o) { return o.components_; }
  static SceneObject::ComponentList& ComponentList(SceneObject& o) { return o.componentPtrs_; }
  static engine::Scene* SceneOf(const SceneObject& o) { return static_cast<engine::Scene*>(o.scene_); }
  // After writing an object's local transform or parent directly.
  static void WorldChanged(SceneObject& o) { o.WorldChanged(); }
  static void SetScene(SceneObject& o, engine::Scene* s) { o.scene_ = s; }

  // --- components ---
  static SceneObject*& Object(Component& c) { return c.object_; }
  static const SceneObject* Object(const Component& c) { return c.object_; }
  static const ComponentType*& Type(Component& c) { return c.type_; }
  static bool& Enabled(Component& c) { return c.enabled_; }
  static bool FrameWanted(const Component& c) { return c.frameWanted_; }
  static bool& Created(Component& c) { return c.created_; }
  static bool& FirstFrameDone(Component& c) { return c.firstFrameDone_; }
  static bool& FirstFrameQueued(Component& c) { return c.firstFrameQueued_; }
  static bool& Live(Component& c) { return c.live_; }
  static uint8_t& State(Component& c) { return c.coreState_; }
  static bool KeepsFramePlace(const Component& c) { return c.keepFramePlace_; }
  static uint64_t& FrameOrder(Component& c) { return c.frameOrder_; }
};

}  // namespace host
