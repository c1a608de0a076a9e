// Copies of objects and templates: the copied tree, its field values with references
// remapped into the copy, and the limits that play puts on copying.

#include "engine/core/scene_internal.h"

#include <algorithm>
#include <functional>
#include <string>

namespace engine {

namespace {
// copyOf's order: by original.
bool ByOriginal(const std::pair<const SceneObject*, SceneObject*>& a, const std::pair<const SceneObject*, SceneObject*>& b) {
  // std::less gives a total order even for pointers to unrelated objects, which the built-in <
  // does not promise; the sort and the binary search both need one.
  return std::less<const SceneObject*>()(a.first, b.first);
}
}  // namespace

// A binary search, so copyOf must already be sorted by ByOriginal. With copyOf empty, every lookup
// gives null.
SceneObject* Scene::Impl::CopyOf(const SceneObject* original) const {
  auto it = std::lower_bound(copyOf.begin(), copyOf.end(), std::pair<const SceneObject*, SceneObject*>(original, nullptr),
                             ByOriginal);
  return it != copyOf.end() && it->first == original ? it->second : nullptr;
}

// The counterpart is found by position: the component at index i of the original object gives the
// one at index i of its copy, or null when the copy's list is shorter.
Component* Scene::Impl::MapComponent(Component* c) const {
  if (!c) return nullptr;
  SceneObject* copy = CopyOf(&c->Object());
  // The component's object is not part of this copy, so the reference goes on pointing at the same
  // component.
  if (!copy) return c;
  const auto& from = c->Object().Components();
  const auto& to = copy->Components();
  for (size_t i = 0; i < from.size() && i < to.size(); ++i)
    if (from[i] == c) return to[i];
  return nullptr;
}

// Both pointers must address storage of the type that t describes. Lists and records recurse down
// to single values, so a reference nested at any depth is remapped like a direct one.
void Scene::Impl::CopyValue(const host::TypeDesc& t, void* dst, void* src) {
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
      // Written through the type's own accessors; lacking either, dst keeps the value it had.
      if (t.enumSet && t.enumGet) t.enumSet(dst, t.enumGet(src));
      break;
    case FieldKind::ObjectRef: {
      auto& from = *static_cast<host::Ref<SceneObject>*>(src);
      auto& to = *static_cast<host::Ref<SceneObject>*>(dst);
      SceneObject* copy = from.Get() ? CopyOf(from.Get()) : nullptr;
      if (copy) to = host::Ref<SceneObject>(copy);
      else to = from;  // outside the copied subtree (or gone): the same reference
      break;
    }
    case FieldKind::ComponentRef:
      if (t.refGet && t.refSet) t.refSet(dst, MapComponent(t.refGet(src)));
      break;
    case FieldKind::List:
      if (t.element && t.listSize && t.listResize && t.listAt) {
        // A source list of 3 over a destination of 1 resizes the destination to 3, then copies
        // each element by the element type, so a list of object references is remapped one by one.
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

void Scene::Impl::CopyObjects(const std::vector<SceneObject*>& originals, SceneObject* parent, bool isTemplate,
                              std::vector<SceneObject*>& copies, std::vector<size_t>& ancestry) {
  // The list is depth first, so an object's parent is the nearest object before it whose
  // subtree is still open: `ancestry` holds the places of those in the list.
  ancestry.clear();
  for (size_t k = 0; k < originals.size(); ++k) {
    const SceneObject& from = *originals[k];
    SceneObject* under = parent;
    // The first object goes under the given parent, since its original's parent is not in the
    // list. For R, A, A1, B, with A and B under R and A1 under A, ancestry is 0, 1, 2 on reaching
    // B; 2 and 1 are popped, and B's copy goes under copies[0].
    if (k > 0) {
      while (originals[ancestry.back()] != from.Parent()) ancestry.pop_back();
      under = copies[ancestry.back()];
    }
    SceneObject& o = NewObject(from.Name(), under, isTemplate);
    copyOf.emplace_back(&from, &o);
    ancestry.push_back(k);
    A::Tag(o) = from.Tag();
    A::Layer(o) = from.Layer();
    A::ActiveSelf(o) = from.ActiveSelf();
    A::ActiveInScene(o) = false;  // worked out once the copy is complete
    A::LocalPosition(o) = from.LocalPosition();
    A::LocalRotation(o) = from.LocalRotation();
    A::LocalScale(o) = from.LocalScale();
    copies.push_back(&o);
  }
}

// Works from the top down, as each child needs its parent's finished flag: below an inactive
// object everything is inactive, whatever its own setting. Only flags are written here; no hook
// runs.
void Scene::Impl::SetActiveFlags(SceneObject& o, bool parentActive) {
  A::ActiveInScene(o) = !o.IsTemplate() && parentActive && o.ActiveSelf();
  for (SceneObject* child : A::Children(o)) SetActiveFlags(*child, o.ActiveInScene());
}

SceneObject& Scene::Instantiate(const SceneObject& original, Vec3 position, Quat rotation, SceneObject* parent,
                               const SceneObject* maker) {
  // A parent of another scene, or one being removed, is ignored and the copy becomes a top-level
  // object.
  if (parent && (A::SceneOf(*parent) != this || Removing(*parent))) parent = nullptr;
  Impl& m = *impl_;
  ++m.holds;
  m.copyOf.clear();
  const bool asTemplate = parent && parent->IsTemplate();
  // Hooks run below may copy again: the outer copy uses set 0, one made inside it set 1. Growing a
  // deque at its end leaves the outer copy's references valid.
  if (m.copyLists.size() <= m.copyListsDepth) m.copyLists.resize(m.copyListsDepth + 1);
  Impl::CopyLists& lists = m.copyLists[m.copyListsDepth++];
  std::vector<SceneObject*>& originals = lists.originals;
  std::vector<SceneObject*>& copies = lists.copies;
  auto& made = lists.made;
  originals.clear();
  copies.clear();
  made.clear();
  Collect(const_cast<SceneObject&>(original), originals);
  m.CopyObjects(originals, parent, asTemplate, copies, lists.ancestry);
  // CopyOf searches by original, while CopyObjects added the pairs in tree order. `copies` keeps
  // that order, which the derived ids depend on.
  std::sort(m.copyOf.begin(), m.copyOf.end(), ByOriginal);
  m.GiveCopyIds(copies, original, maker ? maker : m.running);
  SceneObject& root = *copies.front();

  // Components first, all of them, so references between them can be remapped.
  for (size_t k = 0; k < copies.size() && k < originals.size(); ++k) {
    for (Component* src : originals[k]->Components()) {
      const host::ComponentType* type = A::Type(*src);
      if (!type || !type->factory) continue;
      std::unique_ptr<Component> owned = m.spare.MakeComponent(*type);
      Component& c = *owned;
      A::Object(c) = copies[k];
      A::Type(c) = type;
      A::Enabled(c) = src->Enabled();
      A::ComponentList(*copies[k]).push_back(&c);
      // Only the owning pointer moves; the component stays where it is, so c and the plain pointer
      // listed above remain valid.
      A::OwnedComponents(*copies[k]).push_back(std::move(owned));
      made.emplace_back(src, &c);
    }
  }
  m.componentCount += made.size();
  // Makes any kept component order stale, so the next TakeOrder walks the tree again.
  m.Changed();
  for (auto& [src, dst] : made) m.CopyValue(A::Type(*src)->record, dst, src);
  // There is one copyOf for the whole scene, so it must be done with before observers and hooks
  // run, as a copy made there fills it anew.
  m.copyOf.clear();

  // Placement: world position and rotation given, local scale kept.
  if (parent) {
    // With an unrotated parent at x = 10 and scale 2, a world x of 14 becomes a local x of (14 -
    // 10) / 2 = 2.
    A::LocalPosition(root) = parent->InverseTransformPoint(position);
    A::LocalRotation(root) = (parent->Rotation().Inverse() * rotation).Normalized();
  } else {
    A::LocalPosition(root) = position;
    A::LocalRotation(root) = rotation;
  }
  // The fields were written directly, so world values kept from before must be dropped by hand.
  A::WorldChanged(root);
  m.SetActiveFlags(root, !parent || parent->ActiveInScene());

  if (!asTemplate) {
    // The inner loop goes by index and reads the size each time, so an observer may add another
    // while being told.
    for (auto& pair : made)
      for (size_t i = 0; i < m.observers.size(); ++i) m.observers[i]->OnComponentAdded(*pair.second);
    if (m.Hooks()) {
      // Create is called for all the enabled components before UpdateLive for the first, and a
      // component that an earlier hook has marked as removed is passed over.
      for (auto& pair : made)
        if (A::Enabled(*pair.second) && !Removing(*pair.second)) m.Create(*pair.second);
      for (auto& pair : made) m.UpdateLive(*pair.second);
    }
  }
  made.clear();
  --m.copyListsDepth;
  --m.holds;
  // Comes after the hold is given up, so that the outermost copy can free what hooks removed.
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

// Returns null when a limit would be passed. The whole subtree is counted beforehand, so a copy is
// made complete or not at all: with room for 3 more, a copy of 4 is dropped, yet a later one of 2
// still fits.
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
    // Only the first drop since the flag was last cleared is logged, so a loop of refused copies
    // does not flood the log.
    if (!m.droppedThisFrame) host::log::Write(name + ": copies of \"" + PathOf(original) + "\" dropped: " + limit);
    m.droppedThisFrame = true;
    return nullptr;
  }
  // Counted before copying, so copies made by hooks inside this one are checked against a total
  // that includes it.
  m.createdThisFrame += count;
  // The destructor lowers the depth however Instantiate is left, by return or by exception.
  struct Depth {
    int& d;
    explicit Depth(int& depth) : d(depth) { ++d; }
    ~Depth() { --d; }
  } depth(m.copyDepth);
  return &Instantiate(original, position, rotation, parent, maker);
}

}  // namespace engine
