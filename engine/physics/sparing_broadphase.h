#pragma once
// Bullet's dynamic-tree broadphase, keeping the storage of removed proxies and tree nodes for
// new ones, so bodies added and removed during play, and proxies moving between its dynamic
// and fixed trees, take nothing from the heap once warm. Bullet's own tree keeps one spare
// node while every insertion needs two. The operations that insert or remove leaves (adding
// and removing a proxy, moving its bounds, the step's pass) are Bullet 3.24's own code line
// for line, with only where the nodes come from changed: the same trees, ids, stage lists
// and pairs in the same order, so the simulation cannot tell.
#include <btBulletCollisionCommon.h>

#include <vector>

namespace engine::physics_internal {

class SparingBroadphase : public btDbvtBroadphase {
 public:
  // Proxies and nodes kept at most; the lists' room is taken at the first.
  static constexpr size_t kLimit = 4096;

  SparingBroadphase() = default;
  SparingBroadphase(const SparingBroadphase&) = delete;
  SparingBroadphase& operator=(const SparingBroadphase&) = delete;
  ~SparingBroadphase() override;

  btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr,
                                 int collisionFilterGroup, int collisionFilterMask, btDispatcher* dispatcher) override;
  void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
  void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
               btDispatcher* dispatcher) override;
  void calculateOverlappingPairs(btDispatcher* dispatcher) override;

 private:
  void Collide(btDispatcher* dispatcher);
  btDbvtNode* Insert(btDbvt& tree, const btDbvtVolume& volume, void* data);
  void Remove(btDbvt& tree, btDbvtNode* leaf);
  btDbvtNode* NewNode(btDbvtNode* parent, void* data);
  void FreeNode(btDbvtNode* node);
  btDbvtNode* NewLeaf(void* data);
  void FreeLeaf(btDbvtNode* leaf);
  void FreeTree(btDbvtNode* node);

  std::vector<void*> spareProxies_;
  std::vector<btDbvtNode*> spareNodes_;   // inner nodes
  std::vector<btDbvtNode*> spareLeaves_;
};

}  // namespace engine::physics_internal
