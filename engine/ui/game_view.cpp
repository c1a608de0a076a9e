/*
 * Gathers the digger, wallet, shovel, market and islands of a scene once, then copies their
 * current values into a GameView on request. Attach keeps raw pointers into the scene, Read turns
 * them into plain values, and the two queries at the end work on those values alone. Detach must
 * therefore run before the scene's objects go away.
 */
#include "engine/ui/game_view.h"

#include <cmath>
#include <limits>

#include "engine/core/field_read.h"

namespace engine::ui {

namespace {

// Depth first, testing the starting object too. A match does not end the descent, so a zone nested
// in another is listed as well, after its parent.
void FindZones(host::SceneObject& o, std::vector<host::SceneObject*>& out) {
  if (o.CompareTag("BuyIsland")) out.push_back(&o);
  for (int i = 0; i < o.ChildCount(); ++i) FindZones(*o.Child(i), out);
}

}  // namespace

void GameReader::Attach(Scene& scene) {
  Detach();
  scene.ForEach([&](host::SceneObject& o) {
    if (o.IsTemplate()) return;
    for (host::Component* c : o.Components()) {
      if (found_.Take(c)) continue;
      if (c->TypeName() == "Island") {
        // The label stays null when the field is missing or holds no WorldText, and Read then
        // never reports the island as buyable.
        IslandRefs refs{c, nullptr, {}};
        if (auto* ref = host::FieldPtr<host::Ref<host::TextLabel>>(*c, "_costText"))
          refs.label = dynamic_cast<WorldText*>(ref->Get());
        FindZones(o, refs.zones);
        islands_.push_back(std::move(refs));
      }
    }
    if (o.CompareTag("Market") && !market_) market_ = &o;
  });
}

void GameReader::Detach() {
  found_ = {};
  market_ = nullptr;
  islands_.clear();
}

void GameReader::Read(GameView& v) const {
  v.hasDigger = found_.dig && found_.dig->IsLive();
  if (v.hasDigger) v.digger = found_.dig->Object().Position();
  v.money = fields::ReadFloat(found_.wallet, {"CurrentMoney"});
  v.stones = fields::ReadFloat(found_.wallet, {"CurrentStones"});
  v.level = static_cast<int>(fields::ReadFloat(found_.upgrades, {"CurrentShovelLevel"}, 1));
  v.power = fields::ReadFloat(found_.upgrades, {"CurrentShovelPower"}, 1);
  v.upgradeCost = static_cast<int>(fields::ReadFloat(found_.upgrades, {"_currentUpgradeCost"}));
  v.hasMarket = market_ && market_->ActiveInScene();
  if (v.hasMarket) v.market = market_->Position();
  // Entries are reused, so each field has to be written below or it would keep last frame's value.
  v.islands.resize(islands_.size());
  for (size_t i = 0; i < islands_.size(); ++i) {
    const IslandRefs& r = islands_[i];
    IslandView& out = v.islands[i];
    out.island = r.island;
    out.position = r.island->Object().Position();
    out.price = static_cast<int>(fields::ReadFloat(r.island, {"_cost"}));
    out.cost = static_cast<int>(fields::ReadFloat(r.island, {"CurrentCost"}));
    out.active = fields::ReadBool(r.island, "Activated");
    // Buyable: revealed and showing its price (its buy presentation is up).
    out.buyable = !out.active && fields::ReadBool(r.island, "Visible") && r.label && r.label->IsLive();
    out.priceLabel = r.label;
    out.buyZones.assign(r.zones.begin(), r.zones.end());
  }
}

const IslandView* GameView::CheapestBuyable() const {
  // The strict comparison lets the earlier island win when two cost the same.
  const IslandView* best = nullptr;
  for (const IslandView& i : islands)
    if (i.buyable && (!best || i.cost < best->cost)) best = &i;
  return best;
}

const IslandView* GameView::AffordableIsland() const {
  // Testing the cheapest is enough: if it is out of reach, so are the others. With 99.9 money and
  // a cost of 100, trunc gives 99 and the result is null.
  const IslandView* cheapest = CheapestBuyable();
  // Paying needs whole money (a fraction pays nothing).
  return cheapest && std::trunc(money) >= static_cast<float>(cheapest->cost) ? cheapest : nullptr;
}

}  // namespace engine::ui
