/*
 * Hides the pictures of a buy zone while the neighbouring island it lies on is inactive, and finds
 * the nearest shown zone the player can pay for. Attach records which island lies under each zone;
 * Update then compares island activity with the previous call and switches the pads whose state
 * changed. Pads hold raw zone pointers, so Attach must run again whenever the zones are rebuilt.
 */
#include "engine/ui/buy_pads.h"

#include <cmath>
#include <limits>

namespace engine::ui {

namespace {

constexpr size_t kNone = std::numeric_limits<size_t>::max();

// Switches only the children; the zone object itself keeps its own state.
void ShowPictures(host::SceneObject& zone, bool show) {
  for (int i = 0; i < zone.ChildCount(); ++i) zone.Child(i)->SetActive(show);
}

}  // namespace

void BuyPads::Attach(const GameView& view) {
  pads_.clear();
  active_.clear();
  for (size_t owner = 0; owner < view.islands.size(); ++owner) {
    for (host::SceneObject* zone : view.islands[owner].buyZones) {
      // The ground under the zone: the nearest other island's centre.
      const host::Vec3 p = zone->Position();
      size_t ground = kNone;
      float best = std::numeric_limits<float>::max();
      for (size_t i = 0; i < view.islands.size(); ++i) {
        if (i == owner) continue;
        const host::Vec3 q = view.islands[i].position;
        const float d = std::hypot(p.x - q.x, p.z - q.z);
        if (d < best) {
          best = d;
          ground = i;
        }
      }
      // Farther than the owner's centre: the zone lies on the owner's own edge, not on a neighbour.
      const host::Vec3 o = view.islands[owner].position;
      // A zone 10 from its owner's centre and 14 from the nearest neighbour gets kNone, and Update
      // then keeps it shown.
      if (ground != kNone && best > std::hypot(p.x - o.x, p.z - o.z)) ground = kNone;
      pads_.push_back({zone, owner, ground, true});
    }
  }
}

void BuyPads::Update(const GameView& view) {
  // Attach empties active_, so the first call after it counts as a change and checks the pads
  // afresh.
  bool changed = active_.size() != view.islands.size();
  if (changed) active_.assign(view.islands.size(), 0);
  for (size_t i = 0; i < view.islands.size(); ++i) {
    const char a = view.islands[i].active ? 1 : 0;
    changed = changed || active_[i] != a;
    active_[i] = a;
  }
  if (!changed) return;
  for (Pad& pad : pads_) {
    const bool show = pad.ground == kNone || (pad.ground < active_.size() && active_[pad.ground]);
    if (show != pad.shown) {
      ShowPictures(*pad.zone, show);
      pad.shown = show;
    }
  }
}

const host::SceneObject* BuyPads::NearestAffordable(const GameView& view) const {
  const float money = std::trunc(view.money);  // paying takes whole money
  const host::SceneObject* best = nullptr;
  float bestD = std::numeric_limits<float>::max();
  for (const Pad& pad : pads_) {
    if (!pad.shown || pad.owner >= view.islands.size() || !pad.zone->ActiveInScene()) continue;
    const IslandView& island = view.islands[pad.owner];
    // Money of 49.9 was cut to 49 and misses a cost of 50; an exact match is enough.
    if (!island.buyable || static_cast<float>(island.cost) > money) continue;
    const host::Vec3 p = pad.zone->Position();
    const float d = std::hypot(p.x - view.digger.x, p.z - view.digger.z);
    if (d < bestD) {
      bestD = d;
      best = pad.zone;
    }
  }
  return best;
}

int BuyPads::Shown() const {
  int n = 0;
  for (const Pad& p : pads_) n += p.shown && p.zone->ActiveInScene();
  return n;
}

}  // namespace engine::ui
