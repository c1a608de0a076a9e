// Islands: neighbour detection by position, buyable and hidden presentation, growing
// payments, and the purchase that reveals neighbours, joins the ground to an active
// neighbour's zone, opens the shared border and records the purchase in the store.
#include "world/island.h"

#include <climits>
#include <string>
#include <vector>

#include "digger/player_controller.h"
#include "economy/currency_manager.h"
#include "flow/saved_keys.h"
#include "world/piece.h"

namespace game {

namespace {
// Islands whose colliders reach this close to an island's own position are its candidates.
constexpr float kNeighborRadius = 5.0f;
// Each payment adds this much momentum.
constexpr float kPayPowerStep = 0.1f;
// The momentum is multiplied by the full price divided by this.
constexpr float kPayPowerPriceDivisor = 200.0f;

// The money's whole part, as paying sees it. Money beyond what an int holds counts as the
// largest int rather than overflowing.
int WholeMoney(float money) {
  if (!(money > 0.0f)) return 0;
  if (money >= static_cast<float>(INT_MAX)) return INT_MAX;
  return static_cast<int>(money);
}

// A float truncated toward zero into an int, the ends of the int's range where it lies
// beyond them (NaN counts as 0).
int TruncatedSaturated(float value) {
  if (!(value == value)) return 0;
  if (value >= 2147483648.0f) return INT_MAX;
  if (value <= -2147483648.0f) return INT_MIN;
  return static_cast<int>(value);
}

// a - b, held at the ends of the int's range instead of wrapping round.
int SubtractSaturated(int a, int b) {
  const long long d = static_cast<long long>(a) - b;
  if (d > INT_MAX) return INT_MAX;
  if (d < INT_MIN) return INT_MIN;
  return static_cast<int>(d);
}

bool ActiveInScene(const host::Ref<host::SceneObject>& object) {
  const host::SceneObject* o = object.Get();
  return o && o->ActiveInScene();
}

void SetActiveIfSet(const host::Ref<host::SceneObject>& object, bool active) {
  if (host::SceneObject* o = object.Get()) o->SetActive(active);
}

// Opens one side of a border: the closed edges go, the pieces along it come.
void OpenSide(const Island::SideData& side) {
  SetActiveIfSet(side.BorderObject, false);
  SetActiveIfSet(side.LineWrapper, true);
  SetActiveIfSet(side.ExtraSideBorder, false);
}

void CollectLinePieces(const Island::SideData& side, std::vector<Piece*>& out) {
  if (const host::SceneObject* wrapper = side.LineWrapper.Get()) wrapper->GetComponentsInChildren(out);
}
}  // namespace

void Island::SideData::Reflect(host::TypeBuilder<SideData>& t) {
  t.Field("NeighborIsland", &SideData::NeighborIsland)
      .Field("BorderObject", &SideData::BorderObject)
      .Field("LineWrapper", &SideData::LineWrapper)
      .Field("ExtraSideBorder", &SideData::ExtraSideBorder);
}

Island::Island() { _neighborsList.reserve(4); }

void Island::OnCreate() {
  // Run-time values, never taken from the scene; the first frame sets the price and the
  // visibility, the scene's buy presentation the active flag.
  _payPower = 0;
  _payPowerFrame = 0;
  _visible = false;
  _awaitingJoin = false;
  _activated = !ActiveInScene(_buyWrapper);
  _activeFromScene = _activated;

  const host::Vec3 q = Object().Position();
  std::vector<host::Collider*> found;
  host::physics::OverlapSphereAll(q, kNeighborRadius, found, host::physics::kAllLayers);
  for (host::Collider* collider : found) {
    if (!collider) continue;
    host::SceneObject& other = collider->Object();
    if (&other == &Object()) continue;
    Island* island = other.GetComponent<Island>();
    if (!island) continue;
    const host::Vec3 p = other.Position();
    // Exact comparisons on purpose: islands of one row or column share that coordinate.
    if (p.x > q.x && p.z == q.z) {
      _rightNeighbor.NeighborIsland = island;
    } else if (p.x < q.x && p.z == q.z) {
      _leftNeighbor.NeighborIsland = island;
    } else if (p.z > q.z && p.x == q.x) {
      _topNeighbor.NeighborIsland = island;
    } else if (p.z < q.z && p.x == q.x) {
      _bottomNeighbor.NeighborIsland = island;
    }
  }
}

void Island::OnFirstFrame() {
  SetupIsland();
  if (host::Store().Contains(saved_keys::IslandKey(Object().Id()))) {
    // Restored as bought: nothing is written and the price label keeps the full price.
    OpenAsBought();
    return;
  }
  RestoreRemainingCost();
  LeaveReachIfClosedAround();
}

void Island::SetActivated(bool value) {
  _activated = value;
  if (value) BringAroundIntoReach();
}

// The islands around this one: side by side, and corner to corner through the side neighbours.
template <class Fn>
void Island::ForEachAround(Fn&& fn) const {
  for (const SideData* side : {&_leftNeighbor, &_rightNeighbor, &_topNeighbor, &_bottomNeighbor}) {
    Island* beside = side->NeighborIsland.Get();
    if (!beside) continue;
    fn(*beside);
    const bool acrossX = side == &_leftNeighbor || side == &_rightNeighbor;
    const SideData& one = acrossX ? beside->_topNeighbor : beside->_leftNeighbor;
    const SideData& other = acrossX ? beside->_bottomNeighbor : beside->_rightNeighbor;
    if (Island* corner = one.NeighborIsland.Get()) fn(*corner);
    if (Island* corner = other.NeighborIsland.Get()) fn(*corner);
  }
}

// The island's own collider, its outline, is there for the neighbours' searches at creation
// and no zone reacts to it. It reaches no further than the islands around it, and the digger
// walks, digs and sells on open islands: while none around is open, the outline costs the
// physics nothing. The buy zones stay, as a scene may let the digger reach any of them.
bool Island::OpenAround() const {
  if (_activated) return true;
  bool open = false;
  ForEachAround([&](const Island& other) { open = open || other.Activated(); });
  return open;
}

void Island::LeaveReachIfClosedAround() {
  if (_outOfReach || OpenAround()) return;
  _outOfReach = true;
  host::physics::SetZonesOutOfReach(Object(), true);
}

void Island::BringAroundIntoReach() {
  auto bring = [](Island& island) {
    if (!island._outOfReach) return;
    island._outOfReach = false;
    host::physics::SetZonesOutOfReach(island.Object(), false);
  };
  bring(*this);
  ForEachAround(bring);
}

// A partly paid island asks only what was left to pay when the game last ran. An entry that
// no payment of this price could have left (nothing or less, or more than the price, as after
// a price change) is not believed: the island asks its full price, as without an entry.
void Island::RestoreRemainingCost() {
  const std::string key = saved_keys::RemainingCostKey(Object().Id());
  host::KeyValueStore& store = host::Store();
  if (!store.Contains(key)) return;
  const int remaining = store.ReadInt(key);
  if (remaining < 1 || remaining > _cost) return;
  _currentCost = remaining;
  if (host::TextLabel* label = _costText.Get()) label->SetText(host::FormatInt(_currentCost));
}

void Island::SetupIsland() {
  _currentCost = _cost;
  if (host::TextLabel* label = _costText.Get()) label->SetText(host::FormatInt(_cost));

  // Built afresh so that a second set-up does not list the sides twice.
  _neighborsList.clear();
  for (SideData* side : {&_leftNeighbor, &_rightNeighbor, &_topNeighbor, &_bottomNeighbor}) {
    _neighborsList.push_back(side);
    const Island* neighbor = side->NeighborIsland.Get();
    if (neighbor && neighbor->Activated()) _visible = true;
  }

  if (ActiveInScene(_islandWrapper)) {
    _visible = true;
  } else if (!_visible) {
    const PlayerController* player = PlayerController::Instance();
    if (player && player->FarIslandsInvisible()) SetActiveIfSet(_buyWrapper, false);
  }
}

// The momentum winds down by each frame's time while it is positive, once per frame: in the
// island's own frame hook, or in a payment that comes first in that frame. Taking it in
// whichever comes first keeps one wind-down between two payments of consecutive frames
// whatever the order of the frame hooks, also right after the island wakes from idling
// (a hook asked for during a frame only runs from the next frame on).
void Island::DecayPayPower() {
  const uint64_t frame = host::time::FrameCount();
  if (_payPowerFrame == frame) return;
  _payPowerFrame = frame;
  if (_payPower > 0) _payPower -= host::time::Delta();
}

void Island::OnFrame() {
  DecayPayPower();
  // Nothing to wind down until the next payment, which asks for frames again.
  if (_payPower <= 0) SetFrameHookWanted(false);
}

void Island::Pay(int amount) {
  // A bought island takes no more money: there is nothing left to buy.
  if (_activated) return;
  CurrencyManager* wallet = CurrencyManager::Instance();
  if (!wallet) return;
  if (WholeMoney(wallet->CurrentMoney()) == 0) return;

  DecayPayPower();
  if (_payPower > 0) {
    const float price = static_cast<float>(_cost) / kPayPowerPriceDivisor;
    const int grown = TruncatedSaturated(_payPower * price);
    // At least 1, as the formula gives for any price of 0 or more: a negative price must
    // not turn the payment into a credit.
    amount = grown < 1 ? 1 : (grown == INT_MAX ? INT_MAX : grown + 1);
  }
  if (wallet->CurrentMoney() < static_cast<float>(amount)) amount = WholeMoney(wallet->CurrentMoney());

  // The whole payment is charged even when it is more than was left to pay.
  _currentCost = SubtractSaturated(_currentCost, amount);
  wallet->ModifyMoney(-static_cast<float>(amount));
  if (_currentCost < 0) _currentCost = 0;
  if (host::TextLabel* label = _costText.Get()) label->SetText(host::FormatInt(_currentCost));
  host::audio::Play(_currentCost == 0 ? host::Sound::IslandUnlocked : host::Sound::PaymentTick);

  if (_currentCost == 0) {
    OpenAsBought();
    host::Store().WriteInt(saved_keys::IslandKey(Object().Id()), 1);
  } else {
    // Kept so that a relaunch asks only what is left. Once the island is bought its key
    // counts and this entry is never read again.
    host::Store().WriteInt(saved_keys::RemainingCostKey(Object().Id()), _currentCost);
  }

  _payPower += kPayPowerStep;
  SetFrameHookWanted(true);
}

void Island::MakeVisible() {
  _visible = true;
  if (!_activated) SetActiveIfSet(_buyWrapper, true);
}

void Island::NotifyNeighbors() {
  for (SideData* side : {&_leftNeighbor, &_rightNeighbor, &_topNeighbor, &_bottomNeighbor}) {
    Island* neighbor = side->NeighborIsland.Get();
    if (neighbor && !neighbor->Visible()) neighbor->MakeVisible();
  }
}

void Island::GivePiecesAway() { JoinNeighbor(); }

// Bought, now or in an earlier session: the island shows in place of its buy sign, the
// islands beside it come into view to be bought in turn, and its ground joins a neighbour's.
void Island::OpenAsBought() {
  SetActiveIfSet(_buyWrapper, false);
  SetActiveIfSet(_islandWrapper, true);
  SetActivated(true);
  _visible = true;
  NotifyNeighbors();
  JoinAfterActivation();
}

// Islands restored at start-up come back in the host's order, not in the order they were
// bought, so an island may find its only way to the start island not restored yet, or join a
// restored neighbour that is itself still cut off, and stay fenced off for good. A bought
// island that finds nobody to join therefore waits; waiting islands are not joined to; and
// each island that does join lets its waiting neighbours try again, so every bought island
// ends up joined towards an island that is reachable. In a normal purchase, next to an island
// that is reachable, nothing differs.
void Island::JoinAfterActivation() {
  // An island active from the scene is where the ground starts: others join it, it joins
  // nobody, also when the store holds its key (bought in an earlier version of the world).
  // Joining it to a neighbour would leave the islands already joined to it pointing at a
  // zone that has given its pieces away, and waiting would fence them all off.
  if (_activeFromScene) return;
  const game::DigZone* own = _digZone.Get();
  const bool canJoin = own && own->Object().ActiveInScene() && !own->OwnerZone();
  _awaitingJoin = canJoin && !JoinNeighbor();
}

bool Island::JoinNeighbor() {
  game::DigZone* own = _digZone.Get();
  if (!own || !own->Object().ActiveInScene()) return false;
  // A zone that has already handed its pieces over has nothing left to join; joining again
  // would count the border pieces twice.
  if (own->OwnerZone()) return false;

  SideData* chosen = nullptr;
  Island* neighbor = nullptr;
  game::DigZone* receiver = nullptr;
  for (SideData* side : _neighborsList) {
    Island* candidate = side->NeighborIsland.Get();
    if (!candidate || !candidate->Activated() || candidate->_awaitingJoin) continue;
    game::DigZone* zone = candidate->DigZone();
    if (!zone || !zone->Object().ActiveInScene()) continue;
    if (game::DigZone* owner = zone->OwnerZone()) zone = owner;
    // A neighbour whose ground already ended up in this zone is joined to it: a zone never
    // receives its own pieces, so the next side is tried.
    if (zone == own) continue;
    chosen = side;
    neighbor = candidate;
    receiver = zone;
    break;
  }
  if (!chosen) return false;

  own->GivePiecesAway(receiver);

  SideData* opposite = nullptr;
  if (chosen == &_leftNeighbor) opposite = &neighbor->_rightNeighbor;
  else if (chosen == &_rightNeighbor) opposite = &neighbor->_leftNeighbor;
  else if (chosen == &_topNeighbor) opposite = &neighbor->_bottomNeighbor;
  else opposite = &neighbor->_topNeighbor;

  OpenSide(*chosen);
  OpenSide(*opposite);

  std::vector<Piece*> linePieces;
  CollectLinePieces(*chosen, linePieces);
  CollectLinePieces(*opposite, linePieces);
  receiver->AddPieces(linePieces);

  for (SideData* side : {&_leftNeighbor, &_rightNeighbor, &_topNeighbor, &_bottomNeighbor}) {
    Island* waiting = side->NeighborIsland.Get();
    if (waiting && waiting->_awaitingJoin) {
      waiting->_awaitingJoin = false;
      waiting->JoinAfterActivation();
    }
  }
  return true;
}

void Island::MakeBuyIsland() {}

void Island::Reflect(host::TypeBuilder<Island>& t) {
  t.Field("_cost", &Island::_cost)
      .Field("CurrentCost", &Island::_currentCost)
      .Field("_costText", &Island::_costText)
      .Field("_buyWrapper", &Island::_buyWrapper)
      .Field("_islandWrapper", &Island::_islandWrapper)
      .Field("Activated", &Island::_activated)
      .Field("Visible", &Island::_visible)
      .Field("_digZone", &Island::_digZone)
      .Field("_leftNeighbor", &Island::_leftNeighbor)
      .Field("_rightNeighbor", &Island::_rightNeighbor)
      .Field("_topNeighbor", &Island::_topNeighbor)
      .Field("_bottomNeighbor", &Island::_bottomNeighbor)
      .Field("_payPower", &Island::_payPower)
      .Field("CellObject", &Island::_cellObject)
      .Field("_awaitingJoin", &Island::_awaitingJoin)
      .Property("NeighborsCount", &Island::NeighborsCount)
      .Method("Pay", &Island::Pay)
      .Method("MakeVisible", &Island::MakeVisible)
      .Method("NotifyNeighbors", &Island::NotifyNeighbors)
      .Method("GivePiecesAway", &Island::GivePiecesAway)
      .Method("SetupIsland", &Island::SetupIsland)
      .Method("MakeBuyIsland", &Island::MakeBuyIsland);
}
HOST_REGISTER_COMPONENT(Island)

}  // namespace game
