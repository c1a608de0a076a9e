// The broadphase that keeps spare proxies and tree nodes must be Bullet's own in every way
// the simulation can see: the same trees, stage lists, pairs in the same order and counters
// after every addition, move, removal and step. Both are driven by one random story.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/physics/sparing_broadphase.h"

namespace {

// Hexadecimal floating point writes a value exactly, so two finite numbers that differ in their
// last bit give different text, which rounded decimals could hide.
std::string Num(btScalar v) {
  char s[32];
  std::snprintf(s, sizeof s, "%a", static_cast<double>(v));
  return s;
}

std::string Volume(const btDbvtVolume& v) {
  return "[" + Num(v.Mins().x()) + " " + Num(v.Mins().y()) + " " + Num(v.Mins().z()) + " " + Num(v.Maxs().x()) + " " +
         Num(v.Maxs().y()) + " " + Num(v.Maxs().z()) + "]";
}

// Writes the tree parent first, children in stored order, so a swapped pair of children shows as a
// difference. Leaves are named by unique id because the two broadphases hold their proxies at
// different addresses.
void Tree(const btDbvtNode* n, std::string& out) {
  if (!n) {
    out += "-";
    return;
  }
  if (n->isleaf()) {
    out += "L" + std::to_string(static_cast<const btDbvtProxy*>(n->data)->m_uniqueId) + Volume(n->volume);
    return;
  }
  out += "(";
  Tree(n->childs[0], out);
  out += ",";
  Tree(n->childs[1], out);
  out += ")" + Volume(n->volume);
}

// Everything of the broadphase that decides what the simulation is told.
std::string Describe(btDbvtBroadphase& b) {
  std::string out;
  for (int s = 0; s < 2; ++s) {
    out += "tree" + std::to_string(s) + " leaves " + std::to_string(b.m_sets[s].m_leaves) + ": ";
    Tree(b.m_sets[s].m_root, out);
    out += "\n";
  }
  // The bound is inclusive: Bullet keeps one list more than STAGECOUNT, the last holding the
  // proxies that have settled into the second tree.
  for (int s = 0; s <= btDbvtBroadphase::STAGECOUNT; ++s) {
    out += "stage" + std::to_string(s) + ":";
    for (const btDbvtProxy* p = b.m_stageRoots[s]; p; p = p->links[1]) out += " " + std::to_string(p->m_uniqueId);
    out += "\n";
  }
  out += "pairs:";
  // The pairs are read in array order and left unsorted, since the order itself is compared.
  const btBroadphasePairArray& pairs = b.getOverlappingPairCache()->getOverlappingPairArray();
  for (int i = 0; i < pairs.size(); ++i)
    out += " " + std::to_string(pairs[i].m_pProxy0->m_uniqueId) + "-" + std::to_string(pairs[i].m_pProxy1->m_uniqueId);
  out += "\ncounters: " + std::to_string(b.m_stageCurrent) + " " + std::to_string(b.m_gid) + " " +
         std::to_string(b.m_fixedleft) + " " + std::to_string(b.m_cid) + " " + std::to_string(b.m_newpairs) + " " +
         std::to_string(b.m_updates_call) + " " + std::to_string(b.m_updates_done) + " " + Num(b.m_updates_ratio) +
         " " + std::to_string(b.m_pid) + "\n";
  return out;
}

// The fixed seed replays the same story on each run. The state wraps at 32 bits, and the low eight
// bits are dropped because they repeat soonest in such a generator.
struct Rng {
  uint32_t s = 12345;
  uint32_t Next() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
  float Range(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(Next() % 100000) / 100000.0f; }
};

TEST(SparingBroadphase, DoesWhatBulletsOwnDoesThroughAddsMovesRemovalsAndSteps) {
  for (const int fixedUpdates : {1, 0}) {  // Bullet's default, and the engine's setting
    btDbvtBroadphase plain;
    engine::physics_internal::SparingBroadphase sparing;
    plain.m_fupdates = sparing.m_fupdates = fixedUpdates;
    std::vector<btBroadphaseProxy*> a, b;  // the same proxies, one list per broadphase
    Rng rng;
    for (int op = 0; op < 3000; ++op) {
      const uint32_t kind = rng.Next() % 10;
      // Kinds 0-2 add, 3-5 move, 6-7 remove and 8-9 step, so the population tends to grow. An
      // empty list forces an add, which also keeps the remainders by a.size() below from dividing
      // by zero.
      if (kind < 3 || a.empty()) {  // add
        const btVector3 lo(rng.Range(-10, 10), rng.Range(-10, 10), rng.Range(-10, 10));
        const btVector3 hi = lo + btVector3(rng.Range(0.1f, 3), rng.Range(0.1f, 3), rng.Range(0.1f, 3));
        a.push_back(plain.createProxy(lo, hi, 0, nullptr, 1, -1, nullptr));
        b.push_back(sparing.createProxy(lo, hi, 0, nullptr, 1, -1, nullptr));
      } else if (kind < 6) {  // move a little, or far
        const size_t i = rng.Next() % a.size();
        // Boxes are at most about 3 wide, so a reach of 15 usually carries one clear of its old
        // volume, while 0.3 often leaves it overlapping.
        const float reach = kind == 5 ? 15.0f : 0.3f;
        const btVector3 by(rng.Range(-reach, reach), rng.Range(-reach, reach), rng.Range(-reach, reach));
        btVector3 lo, hi;
        // The bounds are read from one broadphase and given to both, so the inputs stay identical.
        plain.getAabb(a[i], lo, hi);
        plain.setAabb(a[i], lo + by, hi + by, nullptr);
        sparing.setAabb(b[i], lo + by, hi + by, nullptr);
      } else if (kind < 8) {  // remove
        const size_t i = rng.Next() % a.size();
        plain.destroyProxy(a[i], nullptr);
        sparing.destroyProxy(b[i], nullptr);
        // Both lists lose the same index, or a[i] and b[i] would no longer be the same proxy.
        a.erase(a.begin() + static_cast<long>(i));
        b.erase(b.begin() + static_cast<long>(i));
      } else {  // a step
        // Steps advance the stage, which lets proxies left unmoved pass into the second tree.
        plain.calculateOverlappingPairs(nullptr);
        sparing.calculateOverlappingPairs(nullptr);
      }
      const std::string want = Describe(plain);
      const std::string got = Describe(sparing);
      // Stops at the first difference, so the message names the operation that caused it; an add
      // forced by an empty list still prints the kind drawn.
      ASSERT_EQ(got, want) << "after operation " << op << " (kind " << kind << ", fixed updates " << fixedUpdates
                           << ")";
    }
    // Bullet's broadphase does not free remaining proxies when it is destroyed, so they are handed
    // back first.
    for (size_t i = 0; i < a.size(); ++i) {
      plain.destroyProxy(a[i], nullptr);
      sparing.destroyProxy(b[i], nullptr);
    }
  }
}

}  // namespace
