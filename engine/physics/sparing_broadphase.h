#pragma once
// Bullet's dynamic-tree broadphase, keeping the storage of removed proxies for the next ones,
// so a body or collider added during play takes no proxy from the heap. Adding and removing
// otherwise do exactly what Bullet's own do (the same tree insertions, ids, stage lists and
// pairs found at once, in the same order), so the simulation cannot tell.
#include <btBulletCollisionCommon.h>

#include <new>
#include <vector>

namespace engine::physics_internal {

class SparingBroadphase : public btDbvtBroadphase {
 public:
  // Proxies kept at most, in a list whose room is taken at the first removal.
  static constexpr size_t kLimit = 1024;

  SparingBroadphase() = default;
  SparingBroadphase(const SparingBroadphase&) = delete;
  SparingBroadphase& operator=(const SparingBroadphase&) = delete;
  ~SparingBroadphase() override {
    for (void* p : spare_) btAlignedFree(p);
  }

  btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int /*shapeType*/, void* userPtr,
                                 int collisionFilterGroup, int collisionFilterMask,
                                 btDispatcher* /*dispatcher*/) override {
    void* storage = nullptr;
    if (spare_.empty()) {
      storage = btAlignedAlloc(sizeof(btDbvtProxy), 16);
    } else {
      storage = spare_.back();
      spare_.pop_back();
    }
    auto* proxy = new (storage) btDbvtProxy(aabbMin, aabbMax, userPtr, collisionFilterGroup, collisionFilterMask);
    const btDbvtAabbMm aabb = btDbvtVolume::FromMM(aabbMin, aabbMax);
    proxy->stage = m_stageCurrent;
    proxy->m_uniqueId = ++m_gid;
    proxy->leaf = m_sets[0].insert(aabb, proxy);
    Append(proxy, m_stageRoots[m_stageCurrent]);
    if (!m_deferedcollide) {
      NewPairs collider(*this, proxy);
      m_sets[0].collideTV(m_sets[0].m_root, aabb, collider);
      m_sets[1].collideTV(m_sets[1].m_root, aabb, collider);
    }
    return proxy;
  }

  void destroyProxy(btBroadphaseProxy* absproxy, btDispatcher* dispatcher) override {
    auto* proxy = static_cast<btDbvtProxy*>(absproxy);
    if (proxy->stage == STAGECOUNT) m_sets[1].remove(proxy->leaf);
    else m_sets[0].remove(proxy->leaf);
    Remove(proxy, m_stageRoots[proxy->stage]);
    m_paircache->removeOverlappingPairsContainingProxy(proxy, dispatcher);
    proxy->~btDbvtProxy();
    if (spare_.capacity() == 0) spare_.reserve(kLimit);
    if (spare_.size() < kLimit) spare_.push_back(proxy);
    else btAlignedFree(proxy);
    m_needcleanup = true;
  }

 private:
  // The pairs a new proxy makes with those already in the trees, as Bullet finds them.
  struct NewPairs : btDbvt::ICollide {
    NewPairs(btDbvtBroadphase& b, btDbvtProxy* p) : broadphase(b), proxy(p) {}
    using btDbvt::ICollide::Process;
    void Process(const btDbvtNode* na, const btDbvtNode* nb) override {
      if (na == nb) return;
      broadphase.m_paircache->addOverlappingPair(static_cast<btDbvtProxy*>(na->data),
                                                 static_cast<btDbvtProxy*>(nb->data));
      ++broadphase.m_newpairs;
    }
    void Process(const btDbvtNode* n) override { Process(n, proxy->leaf); }
    btDbvtBroadphase& broadphase;
    btDbvtProxy* proxy;
  };
  static void Append(btDbvtProxy* item, btDbvtProxy*& list) {
    item->links[0] = nullptr;
    item->links[1] = list;
    if (list) list->links[0] = item;
    list = item;
  }
  static void Remove(btDbvtProxy* item, btDbvtProxy*& list) {
    if (item->links[0]) item->links[0]->links[1] = item->links[1];
    else list = item->links[1];
    if (item->links[1]) item->links[1]->links[0] = item->links[0];
  }

  std::vector<void*> spare_;
};

}  // namespace engine::physics_internal
