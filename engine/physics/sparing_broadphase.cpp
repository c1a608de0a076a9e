/*
 * Keeps proxies' bounds in two trees and feeds overlaps to the pair cache, reusing freed memory
 * through three spare lists. m_sets[0] takes proxies just created or moved, m_sets[1] those left
 * alone for a turn of the stages. A proxy's stage tells which tree holds its leaf and which
 * m_stageRoots list links it, so all three change together. createProxy and setAabb bring proxies
 * into the first tree; Collide, run by calculateOverlappingPairs, settles quiet ones in the second
 * and drops stale pairs.
 */
#include "engine/physics/sparing_broadphase.h"

#include <new>

#include "engine/core/object_storage.h"

namespace engine::physics_internal {

namespace {
// The pairs a proxy makes with those in a tree, as Bullet's broadphase reports them.
struct NewPairs : btDbvt::ICollide {
  NewPairs(btDbvtBroadphase& b, btDbvtProxy* p) : broadphase(b), proxy(p) {}
  using btDbvt::ICollide::Process;
  void Process(const btDbvtNode* na, const btDbvtNode* nb) override {
    // A tree collided with itself, or with a leaf just put in it, reports that leaf against
    // itself.
    if (na == nb) return;
    broadphase.m_paircache->addOverlappingPair(static_cast<btDbvtProxy*>(na->data),
                                               static_cast<btDbvtProxy*>(nb->data));
    // Counts reports, even of pairs the cache already has; the count raises the cleaning quota in
    // Collide.
    ++broadphase.m_newpairs;
  }
  // Needs a proxy whose leaf is set. Only tree-against-volume queries come here; tree-against-tree
  // ones use the two-leaf form, so setAabb and Collide can pass a null proxy.
  void Process(const btDbvtNode* n) override { Process(n, proxy->leaf); }
  btDbvtBroadphase& broadphase;
  btDbvtProxy* proxy;
};

// Puts the item at the head: links[0] is the previous item, links[1] the next.
void Append(btDbvtProxy* item, btDbvtProxy*& list) {
  item->links[0] = nullptr;
  item->links[1] = list;
  if (list) list->links[0] = item;
  list = item;
}

// `list` must be the head of the list the item is in, since a first item rewrites it. The item's
// own links stay as they were.
void Unlink(btDbvtProxy* item, btDbvtProxy*& list) {
  if (item->links[0]) item->links[0]->links[1] = item->links[1];
  else list = item->links[1];
  if (item->links[1]) item->links[1]->links[0] = item->links[0];
}

// 0 or 1. Reads the parent, so it can't be asked of a root.
int IndexOf(const btDbvtNode* node) { return node->parent->childs[1] == node; }
}  // namespace

SparingBroadphase::~SparingBroadphase() {
  // The trees' leaves go back where they came from before Bullet's trees free what is left.
  for (btDbvt& tree : m_sets) {
    FreeTree(tree.m_root);
    tree.m_root = nullptr;
    tree.m_leaves = 0;
  }
  // destroyProxy has already run these proxies' destructors, so only raw memory is given back.
  for (void* p : spareProxies_) object_storage::Give(p, sizeof(btDbvtProxy));
  for (btDbvtNode* n : spareNodes_) btAlignedFree(n);
  for (btDbvtNode* n : spareLeaves_) object_storage::Give(n, sizeof(btDbvtNode));
}

void SparingBroadphase::FreeTree(btDbvtNode* node) {
  if (!node) return;
  if (node->isleaf()) {
    object_storage::Give(node, sizeof(btDbvtNode));
    return;
  }
  FreeTree(node->childs[0]);
  FreeTree(node->childs[1]);
  btAlignedFree(node);
}

// ---------------------------------------------------------------- tree nodes

btDbvtNode* SparingBroadphase::NewNode(btDbvtNode* parent, void* data) {
  btDbvtNode* node;
  if (spareNodes_.empty()) {
    node = new (btAlignedAlloc(sizeof(btDbvtNode), 16)) btDbvtNode();
  } else {
    node = spareNodes_.back();
    spareNodes_.pop_back();
  }
  node->parent = parent;
  node->data = data;
  // A null childs[1] is what makes isleaf() true, so the node counts as a leaf until Insert gives
  // it two children.
  node->childs[1] = nullptr;
  return node;
}

void SparingBroadphase::FreeNode(btDbvtNode* node) {
  if (spareNodes_.capacity() == 0) spareNodes_.reserve(kLimit);
  if (spareNodes_.size() < kLimit) spareNodes_.push_back(node);
  else btAlignedFree(node);
}

// A moving body's leaf is read at every step, so leaves lie beside the leaves made before
// them, in the object storage. Inner nodes stay with Bullet's allocator: Bullet's own tree
// code (a leaf's update, a rebalance) frees and makes inner nodes, never leaves.
btDbvtNode* SparingBroadphase::NewLeaf(void* data) {
  btDbvtNode* leaf;
  if (spareLeaves_.empty()) {
    leaf = new (object_storage::Take(sizeof(btDbvtNode))) btDbvtNode();
  } else {
    leaf = spareLeaves_.back();
    spareLeaves_.pop_back();
  }
  leaf->parent = nullptr;
  leaf->data = data;
  leaf->childs[1] = nullptr;
  return leaf;
}

void SparingBroadphase::FreeLeaf(btDbvtNode* leaf) {
  if (spareLeaves_.capacity() == 0) spareLeaves_.reserve(kLimit);
  if (spareLeaves_.size() < kLimit) spareLeaves_.push_back(leaf);
  else object_storage::Give(leaf, sizeof(btDbvtNode));
}

// btDbvt::insert (insertleaf).
btDbvtNode* SparingBroadphase::Insert(btDbvt& tree, const btDbvtVolume& volume, void* data) {
  btDbvtNode* leaf = NewLeaf(data);
  leaf->volume = volume;
  if (!tree.m_root) {
    tree.m_root = leaf;
    leaf->parent = nullptr;
  } else {
    // Walk down to the nearer child each time; the leaf reached becomes the new leaf's sibling
    // under a fresh inner node.
    btDbvtNode* root = tree.m_root;
    while (!root->isleaf()) root = root->childs[Select(leaf->volume, root->childs[0]->volume, root->childs[1]->volume)];
    btDbvtNode* prev = root->parent;
    btDbvtNode* node = NewNode(prev, nullptr);
    Merge(leaf->volume, root->volume, node->volume);
    if (prev) {
      // IndexOf reads root->parent, so this must come before root is hung under the new node.
      prev->childs[IndexOf(root)] = node;
      node->childs[0] = root;
      root->parent = node;
      node->childs[1] = leaf;
      leaf->parent = node;
      do {
        // An ancestor that already contains the new bounds ends the climb, as those above it
        // contain that ancestor.
        if (!prev->volume.Contain(node->volume)) Merge(prev->childs[0]->volume, prev->childs[1]->volume, prev->volume);
        else break;
        node = prev;
      } while (nullptr != (prev = node->parent));
    } else {
      node->childs[0] = root;
      root->parent = node;
      node->childs[1] = leaf;
      leaf->parent = node;
      tree.m_root = node;
    }
  }
  ++tree.m_leaves;
  return leaf;
}

// btDbvt::remove (removeleaf).
void SparingBroadphase::Remove(btDbvt& tree, btDbvtNode* leaf) {
  if (leaf == tree.m_root) {
    tree.m_root = nullptr;
  } else {
    btDbvtNode* parent = leaf->parent;
    btDbvtNode* prev = parent->parent;
    btDbvtNode* sibling = parent->childs[1 - IndexOf(leaf)];
    if (prev) {
      prev->childs[IndexOf(parent)] = sibling;
      sibling->parent = prev;
      FreeNode(parent);
      while (prev) {
        // Copied because Merge overwrites it; when the bounds come out unchanged, the ancestors
        // above can't change either.
        const btDbvtVolume pb = prev->volume;
        Merge(prev->childs[0]->volume, prev->childs[1]->volume, prev->volume);
        if (NotEqual(pb, prev->volume)) prev = prev->parent;
        else break;
      }
    } else {
      tree.m_root = sibling;
      sibling->parent = nullptr;
      FreeNode(parent);
    }
  }
  // The leaf goes on top of the spare list, so an Insert straight after a Remove, as in setAabb,
  // gets this same leaf back unless the list was full.
  FreeLeaf(leaf);
  --tree.m_leaves;
}

// ---------------------------------------------------------------- proxies

btBroadphaseProxy* SparingBroadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int /*shapeType*/,
                                                  void* userPtr, int collisionFilterGroup, int collisionFilterMask,
                                                  btDispatcher* /*dispatcher*/) {
  void* storage = nullptr;
  if (spareProxies_.empty()) {
    storage = object_storage::Take(sizeof(btDbvtProxy));  // beside the proxies made with it
  } else {
    storage = spareProxies_.back();
    spareProxies_.pop_back();
  }
  auto* proxy = new (storage) btDbvtProxy(aabbMin, aabbMax, userPtr, collisionFilterGroup, collisionFilterMask);
  const btDbvtAabbMm aabb = btDbvtVolume::FromMM(aabbMin, aabbMax);
  proxy->stage = m_stageCurrent;
  proxy->m_uniqueId = ++m_gid;
  // Must precede the queries below: Process reads proxy->leaf.
  proxy->leaf = Insert(m_sets[0], aabb, proxy);
  Append(proxy, m_stageRoots[m_stageCurrent]);
  if (!m_deferedcollide) {
    NewPairs collider(*this, proxy);
    m_sets[0].collideTV(m_sets[0].m_root, aabb, collider);
    m_sets[1].collideTV(m_sets[1].m_root, aabb, collider);
  }
  return proxy;
}

void SparingBroadphase::destroyProxy(btBroadphaseProxy* absproxy, btDispatcher* dispatcher) {
  auto* proxy = static_cast<btDbvtProxy*>(absproxy);
  if (proxy->stage == STAGECOUNT) Remove(m_sets[1], proxy->leaf);
  else Remove(m_sets[0], proxy->leaf);
  // Reads the stage and links, so it must come before the destructor; so must the pair removal,
  // which still needs the proxy.
  Unlink(proxy, m_stageRoots[proxy->stage]);
  m_paircache->removeOverlappingPairsContainingProxy(proxy, dispatcher);
  proxy->~btDbvtProxy();
  if (spareProxies_.capacity() == 0) spareProxies_.reserve(kLimit);
  if (spareProxies_.size() < kLimit) spareProxies_.push_back(proxy);
  else object_storage::Give(proxy, sizeof(btDbvtProxy));
  m_needcleanup = true;
}

void SparingBroadphase::setAabb(btBroadphaseProxy* absproxy, const btVector3& aabbMin, const btVector3& aabbMax,
                                btDispatcher* /*dispatcher*/) {
  auto* proxy = static_cast<btDbvtProxy*>(absproxy);
  ATTRIBUTE_ALIGNED16(btDbvtVolume) aabb = btDbvtVolume::FromMM(aabbMin, aabbMax);
  bool docollide = false;
  if (proxy->stage == STAGECOUNT) {  // fixed -> dynamic set
    Remove(m_sets[1], proxy->leaf);
    proxy->leaf = Insert(m_sets[0], aabb, proxy);
    docollide = true;
  } else {  // dynamic set
    ++m_updates_call;
    if (Intersect(proxy->leaf->volume, aabb)) {  // moving
      const btVector3 delta = aabbMin - proxy->m_aabbMin;
      // Half the box's size times m_prediction, signed by the direction of travel. With
      // m_prediction 0.5, a box 2 wide moving towards -x gets -0.5 on x.
      btVector3 velocity(((proxy->m_aabbMax - proxy->m_aabbMin) / 2) * m_prediction);
      if (delta[0] < 0) velocity[0] = -velocity[0];
      if (delta[1] < 0) velocity[1] = -velocity[1];
      if (delta[2] < 0) velocity[2] = -velocity[2];
      // False when the leaf's enlarged volume still contains the new bounds: the tree is untouched
      // and no search for pairs is needed.
      if (m_sets[0].update(proxy->leaf, aabb, velocity, gDbvtMargin)) {
        ++m_updates_done;
        docollide = true;
      }
    } else {  // teleporting
      m_sets[0].update(proxy->leaf, aabb);
      ++m_updates_done;
      docollide = true;
    }
  }
  // Uses the old stage, so it must run before the new one is stored. Relinking even an unmoved
  // leaf keeps its proxy from being settled in the fixed tree.
  Unlink(proxy, m_stageRoots[proxy->stage]);
  proxy->m_aabbMin = aabbMin;
  proxy->m_aabbMax = aabbMax;
  proxy->stage = m_stageCurrent;
  Append(proxy, m_stageRoots[m_stageCurrent]);
  if (docollide) {
    m_needcleanup = true;
    if (!m_deferedcollide) {
      NewPairs collider(*this, nullptr);
      m_sets[1].collideTTpersistentStack(m_sets[1].m_root, proxy->leaf, collider);
      m_sets[0].collideTTpersistentStack(m_sets[0].m_root, proxy->leaf, collider);
    }
  }
}

// ---------------------------------------------------------------- the step's pass

void SparingBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
  Collide(dispatcher);
  performDeferredRemoval(dispatcher);
}

// btDbvtBroadphase::collide.
void SparingBroadphase::Collide(btDispatcher* dispatcher) {
  m_sets[0].optimizeIncremental(1 + (m_sets[0].m_leaves * m_dupdates) / 100);
  if (m_fixedleft) {
    const int count = 1 + (m_sets[1].m_leaves * m_fupdates) / 100;
    m_sets[1].optimizeIncremental(1 + (m_sets[1].m_leaves * m_fupdates) / 100);
    // Counts down the work owed since proxies last settled: 300 leaves at m_fupdates 1 make 4 a
    // step, so 75 steps.
    m_fixedleft = btMax<int>(0, m_fixedleft - count);
  }
  // dynamic -> fixed set
  m_stageCurrent = (m_stageCurrent + 1) % STAGECOUNT;
  // The stage now current holds proxies last touched a full turn ago. With two stages, one touched
  // in stage 0 outlasts the pass to stage 1 and settles in the pass back to 0.
  btDbvtProxy* current = m_stageRoots[m_stageCurrent];
  if (current) {
    do {
      btDbvtProxy* next = current->links[1];
      Unlink(current, m_stageRoots[current->stage]);
      Append(current, m_stageRoots[STAGECOUNT]);
      Remove(m_sets[0], current->leaf);
      ATTRIBUTE_ALIGNED16(btDbvtVolume) curAabb = btDbvtVolume::FromMM(current->m_aabbMin, current->m_aabbMax);
      current->leaf = Insert(m_sets[1], curAabb, current);
      current->stage = STAGECOUNT;
      current = next;
    } while (current);
    m_fixedleft = m_sets[1].m_leaves;
    m_needcleanup = true;
  }
  // collide dynamics
  {
    NewPairs collider(*this, nullptr);
    if (m_deferedcollide) m_sets[0].collideTTpersistentStack(m_sets[0].m_root, m_sets[1].m_root, collider);
    if (m_deferedcollide) m_sets[0].collideTTpersistentStack(m_sets[0].m_root, m_sets[0].m_root, collider);
  }
  // clean up
  if (m_needcleanup) {
    btBroadphasePairArray& pairs = m_paircache->getOverlappingPairArray();
    if (pairs.size() > 0) {
      // The quota is the larger of m_newpairs and m_cupdates percent, capped at the pairs there
      // are: 500 pairs at 10 percent give 50.
      int ni = btMin(pairs.size(), btMax<int>(m_newpairs, (pairs.size() * m_cupdates) / 100));
      for (int i = 0; i < ni; ++i) {
        btBroadphasePair& p = pairs[(m_cid + i) % pairs.size()];
        auto* pa = static_cast<btDbvtProxy*>(p.m_pProxy0);
        auto* pb = static_cast<btDbvtProxy*>(p.m_pProxy1);
        if (!Intersect(pa->leaf->volume, pb->leaf->volume)) {
          m_paircache->removeOverlappingPair(pa, pb, dispatcher);
          // Removal shrinks the array, so the same position is tried again and the quota falls by
          // one. ni thus stays within the array's size.
          --ni;
          --i;
        }
      }
      // The next cleaning goes on where this one stopped, so the checks work round the whole array
      // over several steps.
      if (pairs.size() > 0) m_cid = (m_cid + ni) % pairs.size();
      else m_cid = 0;
    }
  }
  ++m_pid;
  m_newpairs = 1;
  m_needcleanup = false;
  if (m_updates_call > 0) m_updates_ratio = m_updates_done / static_cast<btScalar>(m_updates_call);
  else m_updates_ratio = 0;
  // Halving lets old steps fade from m_updates_ratio: 100 calls count as 50 in the next pass.
  m_updates_done /= 2;
  m_updates_call /= 2;
}

}  // namespace engine::physics_internal
