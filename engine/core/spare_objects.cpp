/*
 * Recycles a scene's objects and component storage in two ways. Keep strips a removed object of
 * its components, saves their raw storage by type and sets the renewed object aside, while End
 * destroys an object and chains its storage into a free list. TakeObject draws on kept objects
 * first, then the free list, then fresh room in a block; MakeComponent builds in saved storage if
 * it can. The blocks own the objects' memory, so an object is ended by its destructor and not by
 * delete.
 */
#include "engine/core/spare_objects.h"

#include <new>

#include "engine/core/access.h"

// Storage of ended objects is marked unusable for the address sanitizer, so a use after the
// end is still caught although the memory stays with the scene.
#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace engine {

using A = host::EngineAccess;

namespace {
// Room for one object in a block, keeping every object aligned as operator new would.
constexpr size_t kStride = (sizeof(host::SceneObject) + __STDCPP_DEFAULT_NEW_ALIGNMENT__ - 1) /
                           __STDCPP_DEFAULT_NEW_ALIGNMENT__ * __STDCPP_DEFAULT_NEW_ALIGNMENT__;
}  // namespace

SpareObjects::~SpareObjects() {
  // Kept objects are still alive and need their destructors run while the blocks stand; the blocks
  // go with the members, after this body.
  for (host::SceneObject* o : objects_) o->~SceneObject();
  while (FreeStorage* f = freeStorage_) {
    // The link lies inside the marked storage, so the mark must go before next is read.
    ASAN_UNPOISON_MEMORY_REGION(f, kStride);
    freeStorage_ = f->next;
  }
  for (auto& [type, spare] : storage_)
    for (void* p : spare) host::Component::operator delete(p, type->size);
}

host::SceneObject* SpareObjects::TakeObject() {
  if (!objects_.empty()) {
    host::SceneObject* o = objects_.back();
    objects_.pop_back();
    return o;
  }
  void* storage;
  if (FreeStorage* f = freeStorage_) {
    ASAN_UNPOISON_MEMORY_REGION(f, kStride);
    freeStorage_ = f->next;
    storage = f;
  } else {
    if (usedInBlock_ == kObjectsPerBlock) {
      // The counter starts out full, so the first object makes the first block. It is reset after
      // the block is in the list, so a failed allocation leaves it full.
      blocks_.push_back(std::unique_ptr<std::byte[]>(new std::byte[kStride * kObjectsPerBlock]));
      usedInBlock_ = 0;
    }
    // With an object size of 200 and an alignment of 16, kStride is 208 and the fourth object
    // starts at byte 624.
    storage = blocks_.back().get() + kStride * usedInBlock_++;
  }
  return A::NewObject(storage);
}

void SpareObjects::End(host::SceneObject* object) {
  object->~SceneObject();
  // The old head is read into the new link before freeStorage_ moves to this storage.
  freeStorage_ = new (object) FreeStorage{freeStorage_};
  ASAN_POISON_MEMORY_REGION(freeStorage_, kStride);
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

void SpareObjects::Keep(host::SceneObject* object) {
  for (std::unique_ptr<host::Component>& owned : A::OwnedComponents(*object)) {
    host::Component* c = owned.release();
    if (!c) continue;
    const host::ComponentType* type = A::Type(*c);
    // Storage is saved just for types that can both name it and construct in it again; others are
    // deleted whole.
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
    // Asked while the component is alive, since storageOf takes the component itself.
    void* p = type->storageOf(c);
    c->~Component();
    spare.push_back(p);
  }
  if (objects_.size() == kLimit) {
    End(object);  // with its (now empty) lists
    return;
  }
  A::Renew(*object);
  objects_.push_back(object);
}

}  // namespace engine
