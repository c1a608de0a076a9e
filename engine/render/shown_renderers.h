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
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine::render {

class MeshRenderer;

class ShownRenderers {
 public:
  void Clear();
  void Added(MeshRenderer& r);
  void Removed(MeshRenderer& r);
  // The renderer's object may have been shown or hidden.
  void ActiveChanged(MeshRenderer& r);
  // The shown renderers in the order they were added; holes are nullptr.
  const std::vector<MeshRenderer*>& List();

 private:
  void Append(MeshRenderer& r);
  void MakeHole(MeshRenderer& r);
  void StopWaiting(MeshRenderer& r);
  void Rebuild();

  std::vector<MeshRenderer*> list_;
  std::vector<uint64_t> orders_;  // the order of addition of each entry of list_ (holes too)
  std::vector<MeshRenderer*> waiting_;
  std::vector<MeshRenderer*> scratch_;
  std::vector<uint64_t> scratchOrders_;
  size_t holes_ = 0;
  uint64_t next_ = 0;
};

}  // namespace engine::render
