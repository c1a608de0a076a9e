// The scene: its object tree (creation, components, start and teardown), lookup, reparenting
// and the observers. Ids, copying, hooks and removal each have a file of their own.

#include "engine/core/scene_internal.h"

#include <algorithm>

namespace engine {

// Builds and edits the object tree, and takes its components through start and teardown. An object
// is listed among its parent's children or in a top list, so linking and unlinking change that
// list and the parent pointer together and call Changed. Start creates the components, then makes
// them live; Teardown runs the closing hooks while the tree still stands, and the destructor frees
// it afterwards. Walks that run hooks raise holds, which keeps removed objects in memory until
// FreeIfIdle finds none left.
void Scene::Impl::Detach(SceneObject& o) {
  SceneObject* parent = A::Parent(o);
  std::vector<SceneObject*>& list = parent ? A::Children(*parent) : TopList(o.IsTemplate());
  auto it = std::find(list.begin(), list.end(), &o);
  if (it != list.end()) list.erase(it);
  A::Parent(o) = nullptr;
  Changed();
}

// Under a parent, the parent's template flag wins and isTemplate is ignored; the argument counts
// for top-level objects only.
SceneObject& Scene::Impl::NewObject(std::string_view name, SceneObject* parent, bool isTemplate) {
  SceneObject* o = spare.TakeObject();
  A::Name(*o).assign(name);
  A::IsTemplate(*o) = parent ? parent->IsTemplate() : isTemplate;
  A::SetScene(*o, self);
  TakeSlot(*o);
  const ObjectId id = NextId();
  A::Id(*o) = id;
  A::State(*o) |= A::kObjAutoId;
  ids.Insert(id, o);
  A::Parent(*o) = parent;
  (parent ? A::Children(*parent) : TopList(o->IsTemplate())).push_back(o);
  A::ActiveInScene(*o) = !o->IsTemplate() && o->ActiveSelf() && (!parent || parent->ActiveInScene());
  ++objectCount;
  Changed();
  return *o;
}

Scene::Scene() : impl_(std::make_unique<Impl>()) {
  impl_->self = this;
}

Scene::~Scene() {
  Teardown();
  // Not lowered again, so FreeIfIdle returns early while the trees and lists are taken apart.
  ++impl_->holds;
  for (SceneObject* o : roots_) impl_->DeleteTree(o);
  for (SceneObject* o : impl_->templates) impl_->DeleteTree(o);
  roots_.clear();
  impl_->templates.clear();
  impl_->pending.clear();
  impl_->frame.clear();
  impl_->physics.clear();
  for (SceneObject* o : impl_->graveyard) impl_->spare.End(o);
  impl_->graveyard.clear();
}

const std::vector<SceneObject*>& Scene::Templates() const { return impl_->templates; }

SceneObject& Scene::CreateObject(std::string_view name, SceneObject* parent, bool isTemplate) {
  // A parent from another scene or one being removed is dropped, not refused: the object is made
  // at the top of this scene, and isTemplate then decides which list.
  if (parent && (A::SceneOf(*parent) != this || Removing(*parent))) parent = nullptr;
  return impl_->NewObject(name, parent, isTemplate);
}

void Scene::ReserveComponents(SceneObject& object, size_t count) {
  A::ComponentList(object).reserve(A::ComponentList(object).size() + count);
  A::OwnedComponents(object).reserve(A::OwnedComponents(object).size() + count);
}

Component& Scene::AddComponent(SceneObject& object, const host::ComponentType& type) {
  std::unique_ptr<Component> owned = type.factory();
  Component& c = *owned;
  A::Object(c) = &object;
  A::Type(c) = &type;
  // The mark keeps a component added to a dying object from going live, as UpdateLive tests it.
  if (Removing(object)) A::State(c) |= A::kCompRemoving;
  A::ComponentList(object).push_back(&c);
  A::OwnedComponents(object).push_back(std::move(owned));
  ++impl_->componentCount;
  impl_->Changed();
  if (!object.IsTemplate() && !Removing(object)) {
    Impl::Hold hold(*impl_);
    for (size_t i = 0; i < impl_->observers.size(); ++i) impl_->observers[i]->OnComponentAdded(c);
    // A component that is switched off gets no OnCreate here; NotifyEnabledChanged runs it later.
    // Create must come before UpdateLive, which makes only created components live.
    if (impl_->Hooks() && A::Enabled(c)) {
      impl_->Create(c);
      impl_->UpdateLive(c);
    }
  }
  return c;
}

namespace {
// At step 10 the second walk fetches component 26 and the object of component 18. Reading that
// object pointer touches component 18 itself, which was fetched at step 2.
constexpr size_t kAhead = 8;  // how far Start fetches ahead in its walks of the components
}  // namespace

void Scene::Start() {
  if (started_) return;
  started_ = true;
  Impl& m = *impl_;
  // Hooks below may remove objects whose components are still in the order taken; the hold keeps
  // those pointers readable.
  ++m.holds;
  // The components present now get their OnCreate in scene order (those that hooks make
  // meanwhile get theirs as they are made), then every component present after that is
  // brought live. The order is the one the subsystems attached with, while nothing changed.
  Impl::ComponentOrder present = m.TakeOrder();
  const size_t n = present.components.size();
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(present.components[i + kAhead]);
    Component* c = present.components[i];
    if (A::Enabled(*c) && !Removing(*c)) m.Create(*c);
  }
  // If hooks changed the tree, the first order may lack components they made or hold removed ones,
  // so it is taken anew.
  if (present.builtAt != m.structure) present = m.TakeOrder();
  for (size_t i = 0; i < present.components.size(); ++i) {
    // Each component and then its object fetched ahead: a world just loaded is far bigger
    // than the caches.
    if (i + 2 * kAhead < present.components.size()) __builtin_prefetch(present.components[i + 2 * kAhead]);
    if (i + kAhead < present.components.size()) __builtin_prefetch(A::Object(*present.components[i + kAhead]));
    m.UpdateLive(*present.components[i]);
  }
  // Not kept: play changes the scene from the first frame on, and it is as big as the world.
  present = Impl::ComponentOrder{};
  --m.holds;
  m.FreeIfIdle();
}

void Scene::Teardown() {
  if (impl_->tearing) return;
  if (started_) {
    ++impl_->holds;
    std::vector<SceneObject*> all;
    for (size_t i = 0; i < roots_.size(); ++i) Collect(*roots_[i], all);
    // Set before the first hook, so an OnDeactivate that calls Teardown returns at once.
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
      // For "A/B" cut is 1: name is "A", rest becomes "B" and level A's children; the next pass
      // finds no slash and returns B or null. Only the first sibling of a name is followed, so a
      // second "A" that holds the B is not tried.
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
  return impl_->ids.Find(id);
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
  // An inactive object ends the search below it, since nothing under it can be active in the scene
  // either.
  if (!o.ActiveInScene() || Removing(o)) return nullptr;
  // Whether the component is enabled is not looked at; accepts has to test that if it matters.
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

bool Scene::Reparent(SceneObject& o, SceneObject* parent, bool keepWorld) {
  if (A::SceneOf(o) != this || Removing(o)) return false;
  if (parent == o.Parent()) return true;
  if (parent) {
    if (A::SceneOf(*parent) != this || Removing(*parent) || parent->IsTemplate() != o.IsTemplate()) return false;
    // With A over B over C, moving A under C climbs C, B, A and meets the object itself; linking
    // it would close a loop that no walk could leave.
    for (SceneObject* p = parent; p; p = p->Parent())
      if (p == &o) return false;
  }
  // Read before Detach, because the world values depend on the old parent chain.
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
      // World scale 6 under a parent scaled by 2 gives local scale 3.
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
  // Returns at once when the active state stays the same, so a move between two active parents
  // runs no lifecycle hook.
  impl_->PropagateActive(o, !parent || parent->ActiveInScene());
  return true;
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
  // Only the return to the list is handled here: a component that stops wanting frames is dropped
  // by RunFrameHooks on its next walk, and one still waiting for its first frame joins after it.
  if (A::FrameWanted(component) && A::Live(component) && A::FirstFrameDone(component)) impl_->Join(component);
}

}  // namespace engine
