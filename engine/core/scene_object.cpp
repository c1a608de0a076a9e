// Scene objects and the component base: transforms through the parent chain, active flags,
// hierarchy, and the stamps behind Refs. Changes are passed to the owning scene, which runs
// the lifecycle and tells its observers.
#include <cmath>
#include <cstdint>

#include "engine/core/access.h"
#include "engine/core/object_storage.h"
#include "engine/core/scene.h"

namespace host {

namespace {
using A = EngineAccess;

Vec3 Mul(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
// a / b per axis, 0 where the scale is 0 (a flattened axis has no inverse).
Vec3 SafeDiv(Vec3 a, Vec3 b) {
  return {b.x != 0 ? a.x / b.x : 0.0f, b.y != 0 ? a.y / b.y : 0.0f, b.z != 0 ? a.z / b.z : 0.0f};
}
// Rotations set from outside are kept as given when they are unit length, so a value reads
// back exactly; anything else is brought back to a rotation.
Quat Unit(Quat q) {
  const float sq = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  if (std::isfinite(sq) && std::fabs(sq - 1.0f) <= 1e-5f) return q;
  return q.Normalized();
}
}  // namespace

namespace detail {
SlotStamp StampOf(const SceneObject* object) {
  if (!object) return SlotStamp{UINT32_MAX, 0};
  auto& o = const_cast<SceneObject&>(*object);
  return SlotStamp{A::Slot(o), A::Generation(o)};
}
SlotStamp StampOf(const Component* component) {
  if (!component) return SlotStamp{UINT32_MAX, 0};
  return StampOf(A::Object(*component));
}
}  // namespace detail

// ---- Component ----

void* detail::TakeStorage(std::size_t size) { return engine::object_storage::Take(size); }
void detail::GiveStorage(void* p, std::size_t size) noexcept { engine::object_storage::Give(p, size); }

void* Component::operator new(std::size_t size) { return engine::object_storage::Take(size); }
void Component::operator delete(void* p, std::size_t size) noexcept { engine::object_storage::Give(p, size); }

std::string_view Component::TypeName() const { return type_ ? std::string_view(type_->name) : "Component"; }

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (object_)
    if (engine::Scene* s = A::SceneOf(*object_)) s->NotifyEnabledChanged(*this);
}

bool Component::IsLive() const { return enabled_ && object_ && object_->ActiveInScene(); }

void Component::SetFrameHookWanted(bool wanted) {
  keepFramePlace_ = false;
  if (frameWanted_ == wanted) return;
  frameWanted_ = wanted;
  if (object_)
    if (engine::Scene* s = A::SceneOf(*object_)) s->NotifyFrameWantedChanged(*this);
}

void Component::SetFrameHookKeepingPlace(bool wanted) {
  keepFramePlace_ = true;
  if (frameWanted_ == wanted) return;
  frameWanted_ = wanted;
  if (object_)
    if (engine::Scene* s = A::SceneOf(*object_)) s->NotifyFrameWantedChanged(*this);
}

// ---- SceneObject ----

SceneObject::~SceneObject() = default;

void SceneObject::SetLayer(int layer) {
  // Layers index 32-bit masks; anything outside 0..31 would make every mask test undefined.
  if (layer >= 0 && layer < 32) layer_ = layer;
}

std::string SceneObject::Path() const {
  std::string path = name_;
  for (const SceneObject* p = parent_; p; p = p->parent_) path = p->name_ + "/" + path;
  return path;
}

void SceneObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  if (auto* s = A::SceneOf(*this)) s->NotifyActiveChanged(*this);
}

namespace {
constexpr uint8_t kKeptPosition = 1u << 0;
constexpr uint8_t kKeptRotation = 1u << 1;
constexpr uint8_t kKeptScale = 1u << 2;
}  // namespace

void SceneObject::WorldChanged() {
  if (!subtreeKept_) return;  // nothing kept here or below
  subtreeKept_ = false;
  worldKept_ = 0;
  for (SceneObject* child : children_) child->WorldChanged();
}

void SceneObject::KeepWorld(uint8_t bit) const {
  worldKept_ |= bit;
  for (const SceneObject* o = this; o && !o->subtreeKept_; o = o->parent_) o->subtreeKept_ = true;
}

static void Moved(SceneObject& o) {
  A::WorldChanged(o);
  if (auto* s = A::SceneOf(o)) s->NotifyTransformChanged(o);
}

// Each world value is worked out exactly as without keeping it, so a kept value and a fresh
// one are the same to the bit.
Vec3 SceneObject::Position() const {
  if (!(worldKept_ & kKeptPosition)) {
    worldPosition_ = parent_ ? parent_->TransformPoint(localPosition_) : localPosition_;
    KeepWorld(kKeptPosition);
  }
  return worldPosition_;
}

void SceneObject::SetPosition(Vec3 world) {
  localPosition_ = parent_ ? parent_->InverseTransformPoint(world) : world;
  Moved(*this);
}

Quat SceneObject::Rotation() const {
  if (!(worldKept_ & kKeptRotation)) {
    worldRotation_ = parent_ ? parent_->Rotation() * localRotation_ : localRotation_;
    KeepWorld(kKeptRotation);
  }
  return worldRotation_;
}

void SceneObject::SetRotation(Quat world) {
  localRotation_ = parent_ ? (parent_->Rotation().Inverse() * Unit(world)).Normalized() : Unit(world);
  Moved(*this);
}

void SceneObject::SetLocalPosition(Vec3 local) {
  localPosition_ = local;
  Moved(*this);
}

void SceneObject::SetLocalRotation(Quat local) {
  localRotation_ = Unit(local);
  Moved(*this);
}

void SceneObject::SetLocalScale(Vec3 scale) {
  localScale_ = scale;
  Moved(*this);
}

Vec3 SceneObject::LossyScale() const {
  if (!(worldKept_ & kKeptScale)) {
    worldScale_ = parent_ ? Mul(parent_->LossyScale(), localScale_) : localScale_;
    KeepWorld(kKeptScale);
  }
  return worldScale_;
}

void SceneObject::SetPositionAndRotation(Vec3 world, Quat rotation) {
  if (parent_) {
    localPosition_ = parent_->InverseTransformPoint(world);
    localRotation_ = (parent_->Rotation().Inverse() * Unit(rotation)).Normalized();
  } else {
    localPosition_ = world;
    localRotation_ = Unit(rotation);
  }
  Moved(*this);
}

Vec3 SceneObject::TransformPoint(Vec3 local) const {
  const Vec3 p = localPosition_ + localRotation_ * Mul(localScale_, local);
  return parent_ ? parent_->TransformPoint(p) : p;
}

Vec3 SceneObject::InverseTransformPoint(Vec3 world) const {
  const Vec3 p = parent_ ? parent_->InverseTransformPoint(world) : world;
  return SafeDiv(localRotation_.Inverse() * (p - localPosition_), localScale_);
}

void SceneObject::RotateLocal(Vec3 axis, float degrees) {
  localRotation_ = (localRotation_ * Quat::AngleAxis(degrees, axis)).Normalized();
  Moved(*this);
}

void SceneObject::SetParent(SceneObject* parent, bool keepWorld) {
  if (auto* s = A::SceneOf(*this)) s->Reparent(*this, parent, keepWorld);
}

}  // namespace host
