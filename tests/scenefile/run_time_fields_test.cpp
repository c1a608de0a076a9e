// Fields whose start value the game fixes (counters, timers, flags, lists it fills itself)
// start at that value whatever a scene file says; only configuration comes from the scene.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/scenefile/field_json.h"
#include "tests/support/scene_loading.h"
#include "tests/support/test_world.h"

namespace scenetest {
namespace {

using nlohmann::json;

// One row of the table: sceneValue is written into a scene for that component field, and
// startValue is what the field must print as once the world has started. The two must differ, or
// the row could not tell an ignored scene value from an accepted one.
struct RunTimeField {
  const char* type;
  const char* field;
  json sceneValue;
  json startValue;
};

// Builds a list of n rows of width zeros, the JSON form of a fixed list of vectors: Zeros(100, 4)
// is 100 times [0, 0, 0, 0].
json Zeros(size_t n, size_t width) { return json(std::vector<json>(n, json(std::vector<float>(width, 0.0f)))); }

// One object per field, each with the component set to the scene value; "X" is something to
// point at.
std::vector<RunTimeField> Fields() {
  return {
      {"ChildActivator", "_childIndex", 3, 0},
      {"ChildActivator", "_childrenList", json::array({"X"}), json::array()},
      {"PartScaler", "_initTimer", 5.0, 0.05},
      {"ShaderInteractor", "positions", json::array({json::array({1, 2, 3, 4})}), Zeros(100, 4)},
      {"Island", "_payPower", 7.0, 0.0},
      {"Island", "Visible", true, false},
      {"Island", "_awaitingJoin", true, false},
      {"DigZone", "PiecesLeft", 4, 0},
      {"DigZone", "_restoreTimer", 2.0, 0.0},
      {"DigZone", "OwnerZone", "Z#DigZone", nullptr},
      {"Piece", "_currentShiftDistance", 1.5, 0.0},
      {"Piece", "_currentCollectableSpawnDistance", 1.5, 0.0},
      {"Piece", "_currentShiftCount", 3, 0},
      {"Piece", "_newShiftPosition", json::array({1, 2, 3}), json::array({0, 0, 0})},
      {"Piece", "_startPosition", json::array({1, 2, 3}), json::array({0, 0, 0})},
      {"Piece", "_completed", true, false},
      {"Piece", "_activated", true, false},
      {"Piece", "Owner", "Z#DigZone", nullptr},
      {"BuyCoin", "Destination", json::array({1, 2, 3}), json::array({0, 0, 0})},
      {"Dig", "_isWalking", true, false},
      {"Dig", "JoystickModifier", 0.5, 0.0},
      {"Dig", "_cameraLow", true, false},
      {"Dig", "_piecesNear", true, false},
      {"Dig", "_checkPiecesTimer", 2.0, 0.0},
      {"Dig", "_isDigging", true, false},
      {"Dig", "_digEndTimer", 2.0, 0.0},
      {"Dig", "_currentStoneIndex", 4, 0},
      {"Dig", "_tempBuyIsland", "I#Island", nullptr},
      {"Dig", "_buyCoinSpawnTimer", 2.0, 0.0},
      {"Dig", "_currentCoinTarget", json::array({1, 2, 3}), json::array({0, 0, 0})},
      {"CellGrid", "_cellObjectList", json::array({"X"}), json::array()},
      {"CellGrid", "_freeCellObjectList", json::array({"X"}), json::array()},
      {"CellGrid", "_cellOwnersList", json::array({json{{"Owner", "X"}, {"OwnedCells", json::array({"X"})}}}),
       json::array()},
      {"CellGrid", "CentralCell", "C#Cell", nullptr},
      {"Cell", "_spawnIndex", 2, 0},
      {"CurrencyManager", "CurrentMoney", 50.0, 0.0},
      {"CurrencyManager", "CurrentStones", 7.0, 0.0},
      {"CurrencyManager", "_collectedStonesSum", 5, 0},
      {"CurrencyManager", "_collectedStonesSumZeroDelay", 0.5, 0.0},
      {"Collectable", "CoinValue", 3.0, 0.0},
      {"Collectable", "_targetTransform", "X", nullptr},
  };
}

TEST(RunTimeFields, StartAtTheGamesValueWhateverTheSceneSays) {
  const std::vector<RunTimeField> fields = Fields();
  json objects = json::array({
      {{"name", "X"}},
      {{"name", "Z"}, {"components", json::array({{{"type", "DigZone"}}})}},
      {{"name", "P"}, {"components", json::array({{{"type", "Piece"}}})}},
      {{"name", "I"}, {"components", json::array({{{"type", "Island"}}})}},
      {{"name", "C"}, {"components", json::array({{{"type", "Cell"}}})}},
  });
  // Gives each row an object of its own, named by its index (O0, O1 and so on), so rows of the
  // same component type cannot disturb each other and the loop below can find them again.
  for (size_t i = 0; i < fields.size(); ++i)
    objects.push_back({{"name", "O" + std::to_string(i)},
                       {"components", json::array({{{"type", fields[i].type}, {fields[i].field, fields[i].sceneValue}}})}});
  TestWorld w;
  LoadJson(w, json{{"objects", objects}}.dump());
  // Values are read after the start, so it does not matter whether a scene value was ignored in
  // loading or overwritten in starting.
  w.Start();

  for (size_t i = 0; i < fields.size(); ++i) {
    const RunTimeField& f = fields[i];
    host::SceneObject* o = w.scene().Find("O" + std::to_string(i));
    ASSERT_NE(o, nullptr);
    // The object was written with a single component, so the front one is the row's.
    host::Component* c = o->Components().front();
    const host::FieldDesc* desc = c->Type().FindField(f.field);
    // A field that was renamed or is no longer described stops the test here, before desc is
    // dereferenced.
    ASSERT_NE(desc, nullptr) << f.type << "." << f.field;
    // Going through JSON lets one comparison serve numbers, flags, vectors, lists and references.
    // nlohmann compares numbers by value, so a start value written [0, 0, 0] equals the floats
    // [0.0, 0.0, 0.0].
    const json now = engine::FieldValueToJson(*desc->type, desc->address(c), w.scene());
    EXPECT_EQ(now, f.startValue) << f.type << "." << f.field << " from a scene's " << f.sceneValue.dump();
  }
}

}  // namespace
}  // namespace scenetest
