// "progress": where the player stands, for tools and the web page's state hook: the digger's
// position, money, stones and shovel level, the market's position and the nearest ground
// piece that can still be dug.
#include <limits>

#include "engine/core/engine.h"
#include "engine/core/field_read.h"
#include "engine/core/game_components.h"
#include "engine/scenefile/field_json.h"
#include "engine/scenefile/inspectors.h"

namespace engine {

namespace {

nlohmann::json PointJson(host::Vec3 p) { return {{"x", FloatJson(p.x)}, {"y", FloatJson(p.y)}, {"z", FloatJson(p.z)}}; }

// Gathers the components, market and pieces in one walk of the scene, then builds the JSON from
// them. Positions that were not found are written as null, so the keys are the same in every
// answer.
nlohmann::json Progress(Engine& engine) {
  GameComponents found;
  host::SceneObject* market = nullptr;
  std::vector<host::Component*> pieces;
  engine.CurrentScene().ForEach([&](host::SceneObject& o) {
    // Templates are left out together with their components, so their pieces cannot be reported as
    // the nearest.
    if (o.IsTemplate()) return;
    for (host::Component* c : o.Components()) {
      if (found.Take(c)) continue;
      if (c->TypeName() == "Piece") pieces.push_back(c);
    }
    // The first object with the tag in walk order is kept.
    if (o.CompareTag("Market") && !market) market = &o;
  });

  nlohmann::json out = nlohmann::json::object();
  const host::Component* dig = found.dig;
  // Also the point distances are measured from; without a digger it is a default vector, and a
  // nearest piece is still looked for.
  const host::Vec3 at = dig ? dig->Object().Position() : host::Vec3{};
  out["digger"] = dig ? PointJson(at) : nlohmann::json();
  out["money"] = FloatJson(fields::ReadFloat(found.wallet, {"CurrentMoney"}));
  out["stones"] = FloatJson(fields::ReadFloat(found.wallet, {"CurrentStones"}));
  out["level"] =
      static_cast<int>(fields::ReadFloat(found.upgrades, {"CurrentShovelLevel", "_currentShovelLevel"}, 1));
  out["market"] = market ? PointJson(market->Position()) : nlohmann::json();
  host::Component* nearest = nullptr;
  float best = std::numeric_limits<float>::max();
  for (host::Component* p : pieces) {
    if (!p->Object().ActiveInScene() || fields::ReadBool(p, "_completed")) continue;
    const host::Vec3 q = p->Object().Position();
    // Squared distance over the ground, ignoring height: 3 across and 4 along gives 25. Comparing
    // squares gives the same order as comparing roots.
    const float dx = q.x - at.x, dz = q.z - at.z, d = dx * dx + dz * dz;
    // Strictly less, so the earlier of two equally near pieces stays.
    if (d < best) {
      best = d;
      nearest = p;
    }
  }
  out["nearestPiece"] = nearest ? PointJson(nearest->Object().Position()) : nlohmann::json();
  return out;
}

}  // namespace

ENGINE_REGISTER_INSPECTOR(progress, Progress)

}  // namespace engine
