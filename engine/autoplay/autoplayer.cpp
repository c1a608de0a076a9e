#include "engine/autoplay/autoplayer.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

#include "engine/core/field_read.h"
#include "engine/core/game_components.h"
#include "engine/physics/physics_components.h"

namespace engine {

namespace {

using fields::ReadBool;
using fields::ReadFloat;
using fields::ReadObject;

// Reading the game's components by their registered field names keeps the engine free of
// game headers.
const host::FieldDesc* FieldOf(const host::Component* c, std::string_view name) {
  return c ? c->Type().FindField(name) : nullptr;
}

// A field of a nested record (an island's side record), as object or component.
void* RecordAddress(host::Component* c, std::string_view record, const host::FieldDesc*& desc) {
  desc = FieldOf(c, record);
  if (!desc || desc->type->kind != host::FieldKind::Record) return nullptr;
  return desc->address(c);
}

const host::FieldDesc* SubField(const host::FieldDesc* record, std::string_view name) {
  for (const auto& f : record->type->fields)
    if (f.name == name) return &f;
  return nullptr;
}

void Invoke(host::Component* c, std::string_view method) {
  if (!c) return;
  if (const host::MethodDesc* m = c->Type().FindMethod(method); m && m->params.empty()) m->invoke(c, {});
}

float FlatDistance(host::Vec3 a, host::Vec3 b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// Up to this many pieces on the islands the digger can reach, a look at each costs less than
// the grid's rings.
constexpr size_t kDirectScanPieces = 400;

constexpr const char* kSides[] = {"_leftNeighbor", "_rightNeighbor", "_topNeighbor", "_bottomNeighbor"};

// How far from a zone's position a body of `radius` must stand to be clear of the zone's box
// trigger, with a step to spare; a zone of another shape is taken as 3 units across.
float ZoneReach(const host::SceneObject& zone, float radius) {
  float half = 1.5f;
  if (const auto* box = zone.GetComponent<BoxCollider>()) {
    const host::Vec3 scale = zone.LossyScale();
    const float hx = std::abs(box->size.x * scale.x) * 0.5f, hz = std::abs(box->size.z * scale.z) * 0.5f;
    half = std::sqrt(hx * hx + hz * hz) + FlatDistance(box->center, host::Vec3{});
  }
  return half + radius + 0.3f;
}

}  // namespace

Autoplayer::Autoplayer(Engine& engine) : engine_(engine) {}

void Autoplayer::Survey() {
  Scene& scene = engine_.CurrentScene();
  pieces_.clear();
  islandList_.clear();
  buyZones_.clear();
  market_ = shop_ = nullptr;
  GameComponents found;
  scene.ForEach([&](host::SceneObject& o) {
    if (o.IsTemplate()) return;
    for (host::Component* c : o.Components()) {
      if (found.Take(c)) continue;
      const std::string_view type = c->TypeName();
      if (type == "Piece") pieces_.push_back(c);
      else if (type == "Island") {
        IslandInfo info;
        info.island = c;
        info.position = o.Position();
        islandList_.push_back(std::move(info));
      }
    }
    if (o.CompareTag("Market") && !market_) market_ = &o;
    if (o.CompareTag("ShovelShop") && !shop_) shop_ = &o;
    if (o.CompareTag("BuyIsland")) buyZones_.push_back({&o, -1});
  });
  dig_ = found.dig;
  currency_ = found.wallet;
  upgrades_component_ = found.upgrades;
  float diggerRadius = 0.5f;
  if (dig_)
    if (const auto* capsule = dig_->Object().GetComponent<CapsuleCollider>()) diggerRadius = capsule->radius;
  marketReach_ = market_ ? ZoneReach(*market_, diggerRadius) : 0;
  leavingMarket_ = false;
  islandIndex_.clear();
  std::vector<host::Vec3> islandPositions;
  std::unordered_map<const host::SceneObject*, size_t> islandObjects;
  for (size_t i = 0; i < islandList_.size(); ++i) {
    IslandInfo& info = islandList_[i];
    islandIndex_[info.island] = static_cast<int>(i);
    islandPositions.push_back(info.position);
    islandObjects[&info.island->Object()] = i;
    info.activated = host::FieldPtr<bool>(*info.island, "Activated");
    info.visible = host::FieldPtr<bool>(*info.island, "Visible");
    for (const char* side : kSides) {
      const host::FieldDesc* rec = nullptr;
      void* addr = RecordAddress(info.island, side, rec);
      if (!addr) continue;
      const host::FieldDesc* neighborField = SubField(rec, "NeighborIsland");
      if (!neighborField || neighborField->type->kind != host::FieldKind::ComponentRef) continue;
      IslandInfo::Side s;
      s.neighbor = neighborField;
      s.neighborAddress = neighborField->address(addr);
      if (const host::FieldDesc* borderField = SubField(rec, "BorderObject"); borderField && borderField->type->kind == host::FieldKind::ObjectRef)
        s.border = static_cast<host::Ref<host::SceneObject>*>(borderField->address(addr));
      info.sides.push_back(s);
    }
  }
  islandGrid_.Build(islandPositions, 0);
  for (size_t k = 0; k < buyZones_.size(); ++k) {
    BuyZone& z = buyZones_[k];
    z.standsOn = IndexOf(IslandAt(z.zone->Position()));
    for (const host::SceneObject* owner = z.zone; owner; owner = owner->Parent())
      if (auto it = islandObjects.find(owner); it != islandObjects.end()) {
        islandList_[it->second].buyZones.push_back(k);
        break;
      }
  }
  std::vector<host::Vec3> piecePositions;
  piecePositions.reserve(pieces_.size());
  pieceIsland_.clear();
  pieceCompleted_.clear();
  for (size_t i = 0; i < pieces_.size(); ++i) {
    piecePositions.push_back(pieces_[i]->Object().Position());
    pieceIsland_.push_back(IndexOf(IslandAt(piecePositions.back())));
    pieceCompleted_.push_back(host::FieldPtr<bool>(*pieces_[i], "_completed"));
    if (pieceIsland_.back() >= 0) islandList_[static_cast<size_t>(pieceIsland_.back())].pieces.push_back(i);
  }
  pieceGrid_.Build(piecePositions, 4.0f);
  reachableFrame_ = UINT64_MAX;
  exploredFrom_ = nullptr;
  wasActivated_.assign(islandList_.size(), false);
  for (size_t i = 0; i < islandList_.size(); ++i) wasActivated_[i] = Activated(static_cast<int>(i));
  lastLevel_ = static_cast<int>(ReadFloat(upgrades_component_, {"CurrentShovelLevel", "_currentShovelLevel"}, 1));
  lastStones_ = ReadFloat(currency_, {"CurrentStones"});
  surveyed_ = true;
}

void Autoplayer::TrackProgress() {
  const double now = engine_.Now();
  auto report = [&](std::string kind, std::string detail) {
    if (!onEvent) return;
    Event e;
    e.time = now;
    e.kind = std::move(kind);
    e.detail = std::move(detail);
    e.money = ReadFloat(currency_, {"CurrentMoney"});
    e.stones = ReadFloat(currency_, {"CurrentStones"});
    e.level = static_cast<int>(ReadFloat(upgrades_component_, {"CurrentShovelLevel", "_currentShovelLevel"}, 1));
    onEvent(e);
  };
  const int level = static_cast<int>(ReadFloat(upgrades_component_, {"CurrentShovelLevel", "_currentShovelLevel"}, 1));
  if (level > lastLevel_) {
    for (int l = lastLevel_ + 1; l <= level; ++l) {
      ++upgrades_;
      report("upgrade", std::to_string(l));
    }
  }
  lastLevel_ = level;
  // Only the market takes stones away: every drop is a sale.
  const float stones = ReadFloat(currency_, {"CurrentStones"});
  if (stones < lastStones_) report("sale", std::to_string(static_cast<long long>(lastStones_ - stones)));
  lastStones_ = stones;
  for (size_t i = 0; i < islandList_.size(); ++i) {
    const bool active = Activated(static_cast<int>(i));
    if (active != wasActivated_[i]) ++islandGeneration_;
    if (active && !wasActivated_[i]) {
      ++islands_;
      report("island", islandList_[i].island->Object().Name());
    }
    wasActivated_[i] = active;
  }
  if (now >= nextMoneyReport_) {
    report("money", "");
    nextMoneyReport_ = now + moneyInterval;
  }
}

// The island whose centre is nearest; of equally near ones the first in scene order.
host::Component* Autoplayer::IslandAt(host::Vec3 p) const {
  const int i = islandGrid_.Nearest(
      p, [&](size_t k) { return FlatDistance(islandList_[k].position, p); }, [](size_t) { return true; });
  return i < 0 ? nullptr : islandList_[static_cast<size_t>(i)].island;
}

bool Autoplayer::Activated(int island) const {
  if (island < 0) return false;
  const bool* flag = islandList_[static_cast<size_t>(island)].activated;
  return flag && *flag;
}

int Autoplayer::IndexOf(const host::Component* island) const {
  const auto it = islandIndex_.find(island);
  return it == islandIndex_.end() ? -1 : it->second;
}

// Islands joined to `from` through opened borders, walked breadth first: for each island
// index, the island it was reached from (`from` itself for `from`, none when unreachable).
// Borders open when islands are bought, so the walk is kept until an island changes.
const std::vector<host::Component*>& Autoplayer::Explore(host::Component* from) const {
  const double now = engine_.Now();
  if (from == exploredFrom_ && exploredGeneration_ == islandGeneration_ && now < exploredUntil_ &&
      explored_.size() == islandList_.size())
    return explored_;
  exploredFrom_ = from;
  exploredGeneration_ = islandGeneration_;
  exploredUntil_ = now + 0.5;
  std::vector<host::Component*>& parents = explored_;
  parents.assign(islandList_.size(), nullptr);
  const int start = IndexOf(from);
  if (start < 0) return parents;
  parents[static_cast<size_t>(start)] = from;
  std::deque<host::Component*> queue{from};
  while (!queue.empty()) {
    host::Component* cur = queue.front();
    queue.pop_front();
    for (const IslandInfo::Side& side : islandList_[static_cast<size_t>(IndexOf(cur))].sides) {
      host::Component* next = side.neighbor->type->refGet(side.neighborAddress);
      if (!next || !Activated(IndexOf(next))) continue;
      if (side.border && side.border->Get() && side.border->Get()->ActiveInScene()) continue;  // closed
      const int ni = IndexOf(next);
      if (ni < 0 || parents[static_cast<size_t>(ni)]) continue;
      parents[static_cast<size_t>(ni)] = cur;
      queue.push_back(next);
    }
  }
  return parents;
}

// The middle of each shared border on the way from one island to another, then the next
// island's centre; empty when they are the same or not joined.
std::vector<host::Vec3> Autoplayer::RouteBetween(host::Component* from, host::Component* to) const {
  std::vector<host::Vec3> route;
  if (!from || !to || from == to) return route;
  const std::vector<host::Component*>& parents = Explore(from);
  const int ti = IndexOf(to);
  if (ti < 0 || !parents[static_cast<size_t>(ti)]) return route;
  std::vector<host::Component*> chain{to};
  while (chain.back() != from) chain.push_back(parents[static_cast<size_t>(IndexOf(chain.back()))]);
  std::reverse(chain.begin(), chain.end());
  for (size_t i = 1; i < chain.size(); ++i) {
    const host::Vec3 a = chain[i - 1]->Object().Position();
    const host::Vec3 b = chain[i]->Object().Position();
    route.push_back((a + b) * 0.5f);
    route.push_back(b);
  }
  return route;
}

// Which islands the digger can walk to from where it stands, by island index. Borders open
// and islands are bought only as frames run, so one answer serves a whole frame.
const std::vector<bool>& Autoplayer::ReachableIslands() const {
  if (reachableFrame_ == engine_.FrameCount() && reachable_.size() == islandList_.size()) return reachable_;
  reachableFrame_ = engine_.FrameCount();
  reachable_.assign(islandList_.size(), false);
  if (!dig_) return reachable_;
  host::Component* here = IslandAt(dig_->Object().Position());
  if (!here || !Activated(IndexOf(here))) return reachable_;
  const std::vector<host::Component*>& parents = Explore(here);
  for (size_t i = 0; i < parents.size(); ++i) reachable_[i] = parents[i] != nullptr;
  return reachable_;
}

bool Autoplayer::Unfinished(size_t piece, const std::vector<bool>& reachable) const {
  const int island = pieceIsland_[piece];
  if (island < 0 || !reachable[static_cast<size_t>(island)]) return false;
  const bool* completed = pieceCompleted_[piece];
  return pieces_[piece]->Object().ActiveInScene() && !(completed && *completed);
}

// The nearest piece that is live, not dug out and on an island the digger can walk to; of
// equally near ones the first in scene order. The few pieces of a few open islands are
// looked at one by one; many go through the grid, which looks only near the digger.
host::Component* Autoplayer::NearestUnfinishedPiece(host::Vec3 from) const {
  const std::vector<bool>& reachable = ReachableIslands();
  auto distance = [&](size_t i) { return FlatDistance(pieces_[i]->Object().Position(), from); };
  size_t open = 0;
  for (size_t k = 0; k < islandList_.size(); ++k)
    if (reachable[k]) open += islandList_[k].pieces.size();
  int best = -1;
  if (open <= kDirectScanPieces) {
    float bestDistance = std::numeric_limits<float>::max();
    for (size_t k = 0; k < islandList_.size(); ++k) {
      if (!reachable[k]) continue;
      for (size_t i : islandList_[k].pieces) {
        if (!Unfinished(i, reachable)) continue;
        const float d = distance(i);
        if (d > bestDistance || (d == bestDistance && static_cast<int>(i) > best)) continue;
        bestDistance = d;
        best = static_cast<int>(i);
      }
    }
  } else {
    best = pieceGrid_.Nearest(from, distance, [&](size_t i) { return Unfinished(i, reachable); });
  }
  return best < 0 ? nullptr : pieces_[static_cast<size_t>(best)];
}

host::Component* Autoplayer::CheapestBuyableIsland() const {
  host::Component* best = nullptr;
  float bestCost = std::numeric_limits<float>::max();
  for (const auto& info : islandList_) {
    if ((info.activated && *info.activated) || !(info.visible && *info.visible)) continue;
    const float cost = ReadFloat(info.island, {"CurrentCost"});
    if (cost < bestCost && NearestBuyZone(info.island, dig_ ? dig_->Object().Position() : host::Vec3{})) {
      bestCost = cost;
      best = info.island;
    }
  }
  return best;
}

host::SceneObject* Autoplayer::NearestBuyZone(host::Component* island, host::Vec3 from) const {
  host::SceneObject* best = nullptr;
  float bestDistance = std::numeric_limits<float>::max();
  const std::vector<bool>& reachable = ReachableIslands();
  const int owner = IndexOf(island);
  if (owner < 0) return nullptr;
  for (size_t k : islandList_[static_cast<size_t>(owner)].buyZones) {
    host::SceneObject* zone = buyZones_[k].zone;
    if (!zone->ActiveInScene()) continue;
    const int standsOn = buyZones_[k].standsOn;
    if (standsOn < 0 || !reachable[static_cast<size_t>(standsOn)]) continue;
    const float d = FlatDistance(zone->Position(), from);
    if (d < bestDistance) {
      bestDistance = d;
      best = zone;
    }
  }
  return best;
}

void Autoplayer::ReleasePointer() {
  if (!pointerDown_) return;
  engine_.Input().ReleasePointer(engine_.Input().pointerPosition);
  pointerDown_ = false;
}

// Steers like a finger dragged from the middle of the screen; true once within the radius.
bool Autoplayer::SteerTowards(host::Vec3 target, float arriveRadius) {
  const host::Vec3 here = dig_->Object().Position();
  host::Vec3 aim = target;
  host::Component* hereIsland = IslandAt(here);
  host::Component* thereIsland = IslandAt(target);
  if (hereIsland != thereIsland) {
    const auto route = RouteBetween(hereIsland, thereIsland);
    // The first waypoint not yet reached (border middles, then island centres).
    for (const host::Vec3& waypoint : route) {
      aim = waypoint;
      if (FlatDistance(here, waypoint) > 0.6f) break;
    }
  }
  if (hereIsland == thereIsland && FlatDistance(here, target) <= arriveRadius) {
    ReleasePointer();
    sidesteps_ = 0;
    return true;
  }
  const double now = engine_.Now();
  host::Vec3 dir{aim.x - here.x, 0, aim.z - here.z};
  if (now < unstickUntil_) dir = unstickDirection_;
  if (FlatDistance(here, lastPosition_) > 0.05f) {
    stuckSince_ = -1;
    lastPosition_ = here;
    if (sidesteps_ > 0 && FlatDistance(here, sidestepFrom_) > 4.0f) sidesteps_ = 0;  // got past it
  } else if (stuckSince_ < 0) {
    stuckSince_ = now;
  } else if (now - stuckSince_ > 1.0) {
    // Blocked: slide sideways for a moment, to the other side than last time and farther
    // each time, so an obstacle wider than one step (a hut between the digger and the
    // market) is got round from whichever side is nearer.
    unstickDirection_ = host::Vec3{-dir.z, 0, dir.x};
    sidestepLeft_ = !sidestepLeft_;
    if (sidestepLeft_) unstickDirection_ = -unstickDirection_;
    unstickUntil_ = now + 0.6 * std::min(1 + sidesteps_ / 2, 5);
    ++sidesteps_;
    sidestepFrom_ = here;
    stuckSince_ = -1;
  }
  dir = dir.Normalized();
  InputState& input = engine_.Input();
  const host::Vec3 centre{input.screenWidth * 0.5f, input.screenHeight * 0.5f, 0};
  const float reach = static_cast<float>(std::min(input.screenWidth, input.screenHeight)) * 0.3f;
  if (!pointerDown_) {
    // The press frame only places the joystick; the drag starts with the next frame.
    input.PressPointer(centre);
    pointerDown_ = true;
    return false;
  }
  input.MovePointer(centre + host::Vec3{dir.x, dir.z, 0} * reach);
  return false;
}

// The market sells on entering its zone, so a trip counts as sold when the stones went, not
// when the market is reached: a digger that stands in the zone with stones that came after
// the sale (or before it walked in) steps out and comes back in.
void Autoplayer::SteerToSell() {
  const float stones = ReadFloat(currency_, {"CurrentStones"});
  if (stones < stonesAtTripStart_) {
    soldThisTrip_ = true;
    ReleasePointer();
    return;
  }
  stonesAtTripStart_ = stones;  // stones still arriving join this trip
  const host::Vec3 here = dig_->Object().Position();
  const host::Vec3 market = market_->Position();
  if (leavingMarket_) {
    if (FlatDistance(here, market) >= marketReach_) {
      leavingMarket_ = false;
    } else {
      host::Vec3 away{here.x - market.x, 0, here.z - market.z};
      if (FlatDistance(away, host::Vec3{}) < 0.05f) {
        // At the very middle: out towards the middle of the island it stands on.
        host::Component* island = IslandAt(market);
        const host::Vec3 centre = island ? island->Object().Position() : market + host::Vec3{0, 0, -1};
        away = host::Vec3{centre.x - market.x, 0, centre.z - market.z};
        if (FlatDistance(away, host::Vec3{}) < 0.05f) away = host::Vec3{0, 0, -1};
      }
      away = away.Normalized();
      SteerTowards(market + away * (marketReach_ + 0.5f), 0.2f);
      return;
    }
  }
  if (SteerTowards(market, 0.3f)) leavingMarket_ = true;  // in the middle and nothing sold
}

void Autoplayer::ChooseGoal() {
  const float money = ReadFloat(currency_, {"CurrentMoney"});
  const float stones = ReadFloat(currency_, {"CurrentStones"});
  const float stoneCost = ReadFloat(currency_, {"_stoneCost"}, 1);
  const float price = ReadFloat(upgrades_component_, {"_currentUpgradeCost"}, std::numeric_limits<float>::max());
  host::Component* island = CheapestBuyableIsland();
  const float islandCost = island ? ReadFloat(island, {"CurrentCost"}) : std::numeric_limits<float>::max();

  switch (goal_) {
    case Goal::Sell:
      // One trip: stones that arrive after the sale wait for the next visit.
      if (stones > 0 && !soldThisTrip_) return;
      break;
    case Goal::Upgrade:
      if (money >= price) return;
      break;
    case Goal::BuyIsland:
      if (targetIsland_ && !ReadBool(targetIsland_, "Activated") && money >= 1) return;
      break;
    case Goal::Dig:
      break;
  }

  targetIsland_ = nullptr;
  soldThisTrip_ = false;
  leavingMarket_ = false;
  stonesAtTripStart_ = stones;
  // A balanced player: after each upgrade it saves for the next island.
  const bool saveForIsland = island && upgrades_ > islands_;
  if (shop_ && money >= price && !saveForIsland) {
    goal_ = Goal::Upgrade;
  } else if (island && money >= islandCost) {
    goal_ = Goal::BuyIsland;
    targetIsland_ = island;
  } else if (market_ && stones > 0 &&
             (stones >= 60 || money + stones * stoneCost >= (saveForIsland ? islandCost : std::min(price, islandCost)))) {
    goal_ = Goal::Sell;
  } else {
    goal_ = Goal::Dig;
  }
}

void Autoplayer::BeforeFrame() {
  if (!surveyed_) Survey();
  if (!dig_ || !dig_->Object().ActiveInScene()) {
    surveyed_ = false;  // a reload or a new scene: look again next frame
    return;
  }
  TrackProgress();
  const double now = engine_.Now();
  if (now >= nextDecision_) {
    ChooseGoal();
    nextDecision_ = now + 0.25;
  }
  switch (goal_) {
    case Goal::Sell:
      SteerToSell();
      break;
    case Goal::Upgrade:
      // The panel opens on entering the shop's zone, before its middle is reached.
      if (host::SceneObject* panel = ReadObject(upgrades_component_, "_shovelShopUIObject");
          panel && panel->ActiveInScene()) {
        ReleasePointer();
        Invoke(upgrades_component_, "UpgradeShovel");  // the shop's upgrade button
      } else {
        SteerTowards(shop_->Position(), 0.5f);
      }
      break;
    case Goal::BuyIsland:
      if (host::SceneObject* zone = NearestBuyZone(targetIsland_, dig_->Object().Position()))
        SteerTowards(zone->Position(), 0.3f);
      else
        goal_ = Goal::Dig;
      break;
    case Goal::Dig: {
      if (ReadBool(dig_, "_piecesNear")) {
        ReleasePointer();
        sidesteps_ = 0;
        targetPiece_ = nullptr;
        break;
      }
      if (!targetPiece_ || ReadBool(targetPiece_, "_completed") || !targetPiece_->Object().ActiveInScene())
        targetPiece_ = NearestUnfinishedPiece(dig_->Object().Position());
      if (targetPiece_) SteerTowards(targetPiece_->Object().Position(), 0.2f);
      else ReleasePointer();
      break;
    }
  }
}

}  // namespace engine
