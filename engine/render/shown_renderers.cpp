/*
 * Keeps the active renderers sorted by addOrder_ while making each change cheap. Every renderer
 * carries its own slot (-1 when it has none) and a waiting flag, so a change finds its entry in
 * list_ without a search. Changes only append, blank or queue an entry; List() later merges the
 * queue and closes holes, which renumbers slots and replaces the kept boxes. A walker therefore
 * calls List() before it takes Boxes().
 */
#include "engine/render/shown_renderers.h"

#include <algorithm>
#include <atomic>

#include "engine/render/render_model.h"

namespace engine::render {

namespace {
// Holes are closed once there are this many and they make up half the list.
constexpr size_t kMinHolesToClose = 64;

bool Shown(const MeshRenderer& r) { return r.Object().ActiveInScene(); }

// Counting starts at 1, so the 0 of a new Box is never handed out. The counter is shared by all
// lists, which keeps stamps of different lists apart.
uint64_t NextStamp() {
  static std::atomic<uint64_t> next{0};
  return ++next;
}
}  // namespace

void ShownRenderers::Clear() {
  for (MeshRenderer* r : list_)
    if (r) r->shownSlot_ = -1;
  for (MeshRenderer* r : waiting_) r->shownWaiting_ = false;
  list_.clear();
  orders_.clear();
  waiting_.clear();
  boxes_.clear();
  holes_ = 0;
}

void ShownRenderers::Added(MeshRenderer& r) {
  r.addOrder_ = next_++;
  r.shownSlot_ = -1;
  r.shownWaiting_ = false;
  if (Shown(r)) Append(r);
}

void ShownRenderers::Removed(MeshRenderer& r) {
  MakeHole(r);
  StopWaiting(r);
}

void ShownRenderers::ActiveChanged(MeshRenderer& r) {
  if (!Shown(r)) {
    MakeHole(r);
    StopWaiting(r);
    return;
  }
  if (r.shownSlot_ >= 0 || r.shownWaiting_) return;
  // A hole keeps its number in orders_, so a renderer hidden at the end waits when shown again: 9
  // > 9 is false. Only a number above the last one may be appended without breaking the order.
  if (orders_.empty() || r.addOrder_ > orders_.back()) {
    Append(r);
  } else {
    r.shownWaiting_ = true;
    waiting_.push_back(&r);
  }
}

void ShownRenderers::Moved(MeshRenderer& r) {
  if (r.shownSlot_ >= 0) Stale(static_cast<size_t>(r.shownSlot_));
}

std::vector<ShownRenderers::Box>& ShownRenderers::Boxes() {
  if (!keepsBoxes_) {
    keepsBoxes_ = true;
    FreshBoxes();
  }
  return boxes_;  // Append and Rebuild keep one box for every block
}

void ShownRenderers::Stale(size_t slot) {
  if (!keepsBoxes_) return;
  const size_t block = slot / kBlock;
  while (boxes_.size() <= block) boxes_.push_back(Box{});
  boxes_[block].stale = true;
  boxes_[block].stamp = NextStamp();
}

void ShownRenderers::FreshBoxes() {
  // Rounds up so that a part-filled last block has a box too: 65 entries give (65 + 31) / 32 = 3.
  boxes_.assign((list_.size() + kBlock - 1) / kBlock, Box{});
  for (Box& box : boxes_) box.stamp = NextStamp();
}

const std::vector<MeshRenderer*>& ShownRenderers::List() {
  // With 64 holes a list of 128 is rebuilt, but one of 129 is not, since 128 < 129.
  if (!waiting_.empty() || (holes_ >= kMinHolesToClose && holes_ * 2 >= list_.size())) Rebuild();
  return list_;
}

void ShownRenderers::Append(MeshRenderer& r) {
  r.shownSlot_ = static_cast<int64_t>(list_.size());
  list_.push_back(&r);
  orders_.push_back(r.addOrder_);
  Stale(list_.size() - 1);
}

void ShownRenderers::MakeHole(MeshRenderer& r) {
  if (r.shownSlot_ < 0) return;
  list_[static_cast<size_t>(r.shownSlot_)] = nullptr;
  r.shownSlot_ = -1;
  ++holes_;
}

void ShownRenderers::StopWaiting(MeshRenderer& r) {
  if (!r.shownWaiting_) return;
  r.shownWaiting_ = false;
  std::erase(waiting_, &r);
}

// Merges two sorted runs in one pass: entries 1, hole, 4 with 2 waiting become 1, 2, 4.
void ShownRenderers::Rebuild() {
  std::sort(waiting_.begin(), waiting_.end(),
            [](const MeshRenderer* a, const MeshRenderer* b) { return a->addOrder_ < b->addOrder_; });
  scratch_.clear();
  scratchOrders_.clear();
  size_t w = 0;
  auto take = [&](MeshRenderer* r) {
    r->shownSlot_ = static_cast<int64_t>(scratch_.size());
    scratch_.push_back(r);
    scratchOrders_.push_back(r->addOrder_);
  };
  for (size_t i = 0; i < list_.size(); ++i) {
    MeshRenderer* r = list_[i];
    if (!r) continue;
    while (w < waiting_.size() && waiting_[w]->addOrder_ < r->addOrder_) {
      waiting_[w]->shownWaiting_ = false;
      take(waiting_[w++]);
    }
    take(r);
  }
  for (; w < waiting_.size(); ++w) {
    waiting_[w]->shownWaiting_ = false;
    take(waiting_[w]);
  }
  waiting_.clear();
  // Swapping leaves the old storage in the scratch vectors, so the next rebuild can reuse its
  // capacity.
  list_.swap(scratch_);
  orders_.swap(scratchOrders_);
  holes_ = 0;
  if (keepsBoxes_) FreshBoxes();
}

}  // namespace engine::render
