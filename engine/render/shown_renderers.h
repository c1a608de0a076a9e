#pragma once
// The mesh renderers whose objects are active in the scene, in the order they were added:
// the list the renderer walks every frame, so what is hidden (locked islands, pooled coins,
// closed borders) costs nothing there however big the world is.
//
// - Removing a renderer, or hiding its object, leaves a hole (nullptr) in its place:
//   constant time. Holes are closed once they make up half the list.
// - A new renderer comes last, as it was added last. One shown again after it was hidden
//   waits beside the list and is merged into its place before the next walk, so the walk
//   always sees the renderers in the order they were added, as the full list had them.
// - The list is cut into blocks of kBlock entries, each with a box around what its
//   renderers cover. Renderers are added island by island, so a block covers a small part of
//   the world, and a frame can skip a block out of view without looking at its renderers,
//   still in the order of addition. A block's box is stale from the moment one of its
//   renderers moves or joins it until the walk that next covers the block sets a new one.
//   A renderer's mesh is taken as fixed once it is shown: a new mesh in a block out of view
//   is seen when the block's box is next stale. The box's stamp tells a walker that keeps
//   what it worked out per block (the renderer's instances) whether that is still good.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/math.h"

namespace engine::render {

class MeshRenderer;

class ShownRenderers {
 public:
  static constexpr size_t kBlock = 32;
  struct Box {
    host::Vec3 min, max;
    bool stale = true;
    // Changes, to a number never used before in this process, whenever the block goes stale:
    // what was worked out from the block's renderers is still good while it is the same, for
    // any walker of any model.
    uint64_t stamp = 0;
  };

  void Clear();
  void Added(MeshRenderer& r);
  void Removed(MeshRenderer& r);
  // The renderer's object may have been shown or hidden.
  void ActiveChanged(MeshRenderer& r);
  // The renderer's object, or one above it, moved: its block's box is stale.
  void Moved(MeshRenderer& r);
  // Boxes are kept only once a renderer has asked for them: a headless engine never does, and
  // so pays nothing for moves.
  bool KeepsBoxes() const { return keepsBoxes_; }
  // The shown renderers in the order they were added; holes are nullptr.
  const std::vector<MeshRenderer*>& List();
  // A box for each block of List() (entries [b * kBlock, (b + 1) * kBlock)); valid until the
  // list changes.
  std::vector<Box>& Boxes();

 private:
  void Append(MeshRenderer& r);
  void MakeHole(MeshRenderer& r);
  void StopWaiting(MeshRenderer& r);
  void Rebuild();
  void Stale(size_t slot);
  void FreshBoxes();

  std::vector<MeshRenderer*> list_;
  std::vector<uint64_t> orders_;  // the order of addition of each entry of list_ (holes too)
  std::vector<MeshRenderer*> waiting_;
  std::vector<MeshRenderer*> scratch_;
  std::vector<uint64_t> scratchOrders_;
  std::vector<Box> boxes_;
  size_t holes_ = 0;
  uint64_t next_ = 0;
  bool keepsBoxes_ = false;
};

}  // namespace engine::render
