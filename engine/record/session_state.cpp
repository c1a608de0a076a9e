/*
 * Reduces a scene to a small JSON object and lists where two such objects disagree. SessionState
 * collects everything in one pass over the scene's objects. StateDifferences allows a tolerance
 * for the plain values and the position, but compares islands exactly, matching them by object
 * path.
 */
#include "engine/record/session_state.h"

#include <cmath>

#include "engine/core/field_read.h"
#include "engine/core/game_components.h"
#include "engine/scenefile/field_json.h"
#include "engine/scenefile/scene_paths.h"

namespace engine::record {

nlohmann::json SessionState(Engine& engine) {
  GameComponents found;
  nlohmann::json islands = nlohmann::json::object();
  Scene& scene = engine.CurrentScene();
  scene.ForEach([&](host::SceneObject& o) {
    if (o.IsTemplate()) return;
    for (host::Component* c : o.Components()) {
      if (found.Take(c)) continue;
      // Islands are keyed by their path in the scene, which is how two runs are matched up. The
      // cost loses its fraction: 12.9 is kept as 12.
      if (c->TypeName() == "Island")
        islands[ObjectPath(scene, o)] = {{"bought", fields::ReadBool(c, "Activated")},
                                         {"cost", static_cast<int>(fields::ReadFloat(c, {"CurrentCost"}))}};
    }
  });
  nlohmann::json out = nlohmann::json::object();
  out["money"] = FloatJson(fields::ReadFloat(found.wallet, {"CurrentMoney"}));
  out["stones"] = FloatJson(fields::ReadFloat(found.wallet, {"CurrentStones"}));
  out["level"] =
      static_cast<int>(fields::ReadFloat(found.upgrades, {"CurrentShovelLevel", "_currentShovelLevel"}, 1));
  // Without a digger the value is null, which matches only another null.
  out["digger"] = found.dig ? Vec3Json(found.dig->Object().Position()) : nlohmann::json();
  out["islands"] = islands;
  return out;
}

namespace {

// Numbers may differ by up to the tolerance, arrays are compared item by item, and the rest must
// be equal. At 1e-4, [1, 2, 3] is near [1, 2.00005, 3], while 12.5 is not near 12.
bool Near(const nlohmann::json& a, const nlohmann::json& b, double tolerance) {
  if (a.is_number() && b.is_number()) return std::abs(a.get<double>() - b.get<double>()) <= tolerance;
  if (a.is_array() && b.is_array() && a.size() == b.size()) {
    for (size_t i = 0; i < a.size(); ++i)
      if (!Near(a[i], b[i], tolerance)) return false;
    return true;
  }
  return a == b;
}

}  // namespace

std::vector<std::string> StateDifferences(const nlohmann::json& expected, const nlohmann::json& actual,
                                          double tolerance) {
  std::vector<std::string> out;
  auto differ = [&](const std::string& what, const nlohmann::json& e, const nlohmann::json& a) {
    out.push_back(what + ": " + e.dump() + " recorded, " + a.dump() + " replayed");
  };
  // Checked first because value() throws on JSON that is not an object.
  if (!expected.is_object() || !actual.is_object()) {
    differ("state", expected, actual);
    return out;
  }
  for (const char* key : {"money", "stones", "level", "digger"}) {
    // A key missing on one side reads as null and is reported; missing on both sides, it counts as
    // equal.
    const nlohmann::json e = expected.value(key, nlohmann::json()), a = actual.value(key, nlohmann::json());
    if (!Near(e, a, tolerance)) differ(key, e, a);
  }
  const nlohmann::json e = expected.value("islands", nlohmann::json::object());
  const nlohmann::json a = actual.value("islands", nlohmann::json::object());
  if (!e.is_object() || !a.is_object()) {
    if (e != a) differ("islands", e, a);
    return out;
  }
  for (auto it = e.begin(); it != e.end(); ++it) {
    // The contains test must come first: indexing a const object with an absent key is undefined.
    if (!a.contains(it.key())) differ("island " + it.key(), it.value(), nullptr);
    else if (a[it.key()] != it.value()) differ("island " + it.key(), it.value(), a[it.key()]);
  }
  // Looks only for islands the expected state lacks; the loop above has dealt with the shared
  // ones.
  for (auto it = a.begin(); it != a.end(); ++it)
    if (!e.contains(it.key())) differ("island " + it.key(), nullptr, it.value());
  return out;
}

}  // namespace engine::record
