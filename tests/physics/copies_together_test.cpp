// Copies made one after another lie together in memory, each part beside the same part of
// the copy before, however full of holes the heap is: a frame that moves a burst of them then
// touches a few memory pages, not one or more for every copy. The holes here are of exactly
// the parts' sizes, each on a page of its own, where the heap would put a new part.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "engine/core/object_storage.h"
#include "engine/physics/physics_internal.h"
#include "tests/physics/physics_fixture.h"

namespace physics_test {
namespace {

constexpr size_t kPage = 4096;

// Frees one allocation of each size every page or so, the rest kept until the end.
class HoledHeap {
 public:
  explicit HoledHeap(const std::vector<size_t>& sizes, int holes) {
    for (int i = 0; i < holes; ++i) {
      kept_.push_back(::operator new(kPage));
      for (size_t s : sizes) holes_.push_back(::operator new(s));
    }
    for (void* p : holes_) ::operator delete(p);
  }
  ~HoledHeap() {
    for (void* p : kept_) ::operator delete(p);
  }
  HoledHeap(const HoledHeap&) = delete;
  HoledHeap& operator=(const HoledHeap&) = delete;

 private:
  std::vector<void*> kept_, holes_;
};

struct Part {
  const char* name;
  size_t size;
  std::function<const void*(const host::SceneObject&)> of;
};

const btRigidBody& BulletBodyOf(const host::SceneObject& o) {
  return *engine::PhysicsInternal::BulletBody(*o.GetComponent<engine::RigidBody>());
}

class CopiesTogether : public PhysicsFixture {};

TEST_F(CopiesTogether, EachPartOfCopiesMadeInARowLiesBesideTheLastOnesWhateverHolesTheHeapHas) {
  if (engine::object_storage::kFromHeap) GTEST_SKIP() << "sanitized builds take every object from the heap, to catch misuse";
  const std::vector<Part> parts = {
      {"object", sizeof(host::SceneObject), [](const host::SceneObject& o) -> const void* { return &o; }},
      {"component list", 2 * sizeof(host::Component*),
       [](const host::SceneObject& o) -> const void* { return o.Components().data(); }},
      {"collider", sizeof(engine::SphereCollider),
       [](const host::SceneObject& o) -> const void* { return o.GetComponent<engine::SphereCollider>(); }},
      {"body component", sizeof(engine::RigidBody),
       [](const host::SceneObject& o) -> const void* { return o.GetComponent<engine::RigidBody>(); }},
      {"Bullet body", sizeof(btRigidBody), [](const host::SceneObject& o) -> const void* { return &BulletBodyOf(o); }},
      {"Bullet shape", sizeof(btSphereShape),
       [](const host::SceneObject& o) -> const void* { return BulletBodyOf(o).getCollisionShape(); }},
      {"broadphase proxy", sizeof(btDbvtProxy),
       [](const host::SceneObject& o) -> const void* { return BulletBodyOf(o).getBroadphaseHandle(); }},
      {"broadphase leaf", sizeof(btDbvtNode),
       [](const host::SceneObject& o) -> const void* {
         return static_cast<const btDbvtProxy*>(BulletBodyOf(o).getBroadphaseHandle())->leaf;
       }},
  };
  auto& original = Obj("Pickup", {0, 5, 0});
  Sphere(original, 0.2f);
  Body(original, 1, /*gravity=*/true);
  original.SetActive(false);
  w.Start();

  constexpr int kCopies = 256;
  std::vector<size_t> sizes;
  for (const Part& p : parts) {
    sizes.push_back(p.size);
    sizes.push_back(p.size + 24);  // what Bullet's aligned allocator asks the heap for
  }
  HoledHeap heap(sizes, 2 * kCopies);
  std::vector<host::SceneObject*> copies;
  for (int i = 0; i < kCopies; ++i) {
    host::SceneObject* copy = host::scene::Instantiate(original, {static_cast<float>(i), 5, 0}, host::Quat::Identity());
    copy->SetActive(true);
    copies.push_back(copy);
  }
  Steps(1);  // the bodies are built

  for (const Part& part : parts) {
    std::set<uintptr_t> pages;
    for (const host::SceneObject* copy : copies) {
      const auto at = reinterpret_cast<uintptr_t>(part.of(*copy));
      for (uintptr_t a = at; a < at + part.size; a += 64) pages.insert(a / kPage);
      pages.insert((at + part.size - 1) / kPage);
    }
    // Side by side they fill this many pages; kept in blocks of a page that need not start on
    // one, up to twice as many.
    const size_t together = (kCopies * part.size + kPage - 1) / kPage;
    EXPECT_LE(pages.size(), 2 * together + 6) << part.name << ": " << kCopies << " copies over " << pages.size()
                                              << " pages, side by side " << together;
  }
}

}  // namespace
}  // namespace physics_test
