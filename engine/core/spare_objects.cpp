#include "engine/core/spare_objects.h"

#include <new>

#include "engine/core/access.h"

namespace engine {

using A = host::EngineAccess;

SpareObjects::~SpareObjects() {
  for (host::SceneObject* o : objects_) delete o;
  for (auto& [type, spare] : storage_)
    for (void* p : spare) host::Component::operator delete(p, type->size);
}

host::SceneObject* SpareObjects::TakeObject() {
  if (objects_.empty()) return A::NewObject();
  host::SceneObject* o = objects_.back();
  objects_.pop_back();
  return o;
}

std::unique_ptr<host::Component> SpareObjects::MakeComponent(const host::ComponentType& type) {
  if (type.construct) {
    auto it = storage_.find(&type);
    if (it != storage_.end() && !it->second.empty()) {
      void* p = it->second.back();
      it->second.pop_back();
      return std::unique_ptr<host::Component>(type.construct(p));
    }
  }
  return type.factory();
}

void SpareObjects::Keep(std::unique_ptr<host::SceneObject> object) {
  for (std::unique_ptr<host::Component>& owned : A::OwnedComponents(*object)) {
    host::Component* c = owned.release();
    if (!c) continue;
    const host::ComponentType* type = A::Type(*c);
    if (!type || !type->construct || !type->storageOf) {
      delete c;
      continue;
    }
    std::vector<void*>& spare = storage_[type];
    if (spare.capacity() == 0) spare.reserve(kLimit);
    if (spare.size() == kLimit) {
      delete c;
      continue;
    }
    void* p = type->storageOf(c);
    c->~Component();
    spare.push_back(p);
  }
  if (objects_.size() == kLimit) return;  // deleted with its (now empty) lists
  A::Renew(*object);
  objects_.push_back(object.release());
}

}  // namespace engine
