#pragma once
// A handle to one object of the scene: identity, tag, layer, active flags, transform,
// hierarchy and attached components. The scene owns every object.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/component.h"
#include "host/math.h"
#include "host/ref.h"

namespace host {

// Distinct between the objects of a scene and the same for the same object on every launch
// of the same build.
using ObjectId = int64_t;

class SceneObject {
 public:
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;
  ~SceneObject();

  const std::string& Name() const { return name_; }
  ObjectId Id() const { return id_; }
  const std::string& Tag() const { return tag_; }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  int Layer() const { return layer_; }
  void SetLayer(int layer);
  // "World/Island_2_3/DigZone": names from the top of the scene down to this object.
  std::string Path() const;
  // Templates are not part of the scene: they receive no hooks and are only copied.
  bool IsTemplate() const { return isTemplate_; }

  // Active flag of the object itself; switching it off hides it and everything below it.
  bool ActiveSelf() const { return activeSelf_; }
  // Active itself and all its ancestors active.
  bool ActiveInScene() const { return activeInScene_; }
  void SetActive(bool active);
  // Destruction has been asked for and the object will be removed.
  bool DestroyPending() const { return destroyPending_; }

  // Transform. World values go through the parent chain; they are kept once worked out,
  // until the object or an ancestor moves.
  Vec3 Position() const;
  void SetPosition(Vec3 world);
  Quat Rotation() const;
  void SetRotation(Quat world);
  Vec3 LocalPosition() const { return localPosition_; }
  void SetLocalPosition(Vec3 local);
  Quat LocalRotation() const { return localRotation_; }
  void SetLocalRotation(Quat local);
  Vec3 LocalScale() const { return localScale_; }
  void SetLocalScale(Vec3 scale);
  Vec3 LossyScale() const;
  void SetPositionAndRotation(Vec3 world, Quat rotation);

  // A point or direction of this object's local space, in world space, and back.
  Vec3 TransformPoint(Vec3 local) const;
  Vec3 InverseTransformPoint(Vec3 world) const;
  Vec3 TransformDirection(Vec3 local) const { return Rotation() * local; }
  Vec3 Forward() const { return Rotation() * Vec3::Forward(); }
  Vec3 Right() const { return Rotation() * Vec3::Right(); }
  Vec3 Up() const { return Rotation() * Vec3::Up(); }
  // Turns the object about an axis of its own frame.
  void RotateLocal(Vec3 axis, float degrees);

  SceneObject* Parent() const { return parent_; }
  // Reparents the object; with keepWorld its world position, rotation and scale stay put.
  void SetParent(SceneObject* parent, bool keepWorld = true);
  int ChildCount() const { return static_cast<int>(children_.size()); }
  SceneObject* Child(int index) const { return children_[static_cast<size_t>(index)]; }

  using ComponentList = std::vector<Component*, StorageAllocator<Component*>>;
  const ComponentList& Components() const { return componentPtrs_; }
  // The first component of kind T on this object, or nullptr.
  template <class T>
  T* GetComponent() const {
    for (Component* c : componentPtrs_)
      if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
  }
  // The first component of kind T on this object or, failing that, on the nearest ancestor.
  template <class T>
  T* GetComponentInParent() const {
    for (const SceneObject* o = this; o; o = o->parent_)
      if (T* t = o->GetComponent<T>()) return t;
    return nullptr;
  }
  // Components of kind T on this object and its descendants, in tree order. Without
  // includeInactive only objects active in the scene are searched.
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
    if (!includeInactive && !activeInScene_) return;
    for (Component* c : componentPtrs_)
      if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    for (const SceneObject* child : children_) child->GetComponentsInChildren(out, includeInactive);
  }

 private:
  friend class EngineAccess;
  SceneObject() = default;
  // The kept world values of this object and everything below it are out of date.
  void WorldChanged();
  void KeepWorld(uint8_t bit) const;

  std::string name_;
  std::string tag_;
  ObjectId id_ = 0;
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInScene_ = false;
  bool isTemplate_ = false;
  bool destroyPending_ = false;
  uint32_t slot_ = 0;
  uint32_t generation_ = 0;
  uint8_t coreState_ = 0;     // lifecycle bookkeeping of the scene (removal, id origin)
  Vec3 localPosition_;
  Quat localRotation_;
  Vec3 localScale_ = Vec3::One();
  // World values as last worked out through the parent chain, valid where worldKept_ says.
  // subtreeKept_: this object or one below it keeps a value (an ancestor of one that keeps
  // a value always has it), so a move stops where nothing below is kept.
  mutable Vec3 worldPosition_;
  mutable Quat worldRotation_;
  mutable Vec3 worldScale_;
  mutable uint8_t worldKept_ = 0;
  mutable bool subtreeKept_ = false;
  SceneObject* parent_ = nullptr;
  std::vector<SceneObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
  ComponentList componentPtrs_;
  void* scene_ = nullptr;  // the engine scene that owns the object
};

template <class T>
T* Component::GetComponent() const {
  return object_->GetComponent<T>();
}

}  // namespace host
