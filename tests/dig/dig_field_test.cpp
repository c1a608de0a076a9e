// The dig field scene as shipped in content/: loaded into a test world and dug through its
// real animation, navigation and physics, and played end to end by digsim with its script:
// drag to the field, dig it out, walk away and see it refill.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "digger/dig.h"
#include "economy/currency_manager.h"
#include "engine/scenefile/scene_loader.h"
#include "tests/support/run_digsim.h"
#include "tests/support/test_world.h"
#include "world/dig_zone.h"
#include "world/piece.h"

namespace digtest {
namespace {

const std::string kScene = std::string(DIGGER_SOURCE_DIR) + "/content/scenes/dig_field.json";
const std::string kScript = std::string(DIGGER_SOURCE_DIR) + "/content/scripts/dig_field_dig_out.json";

class DigFieldScene : public ::testing::Test {
 protected:
  void SetUp() override {
    w.engine().SetScene(engine::LoadSceneFile(kScene));
    w.Start();
    zone = w.scene().Find("DigField")->GetComponent<game::DigZone>();
    digger = w.scene().Find("Digger");
    ASSERT_NE(zone, nullptr);
    ASSERT_NE(digger, nullptr);
    for (const auto& p : zone->PiecesList()) pieces.push_back(p.Get());
  }

  int Completed() const {
    int n = 0;
    for (const game::Piece* p : pieces) n += p->Completed() ? 1 : 0;
    return n;
  }

  TestWorld w;
  game::DigZone* zone = nullptr;
  host::SceneObject* digger = nullptr;
  std::vector<game::Piece*> pieces;
};

TEST_F(DigFieldScene, StrokesOfTheDigAnimationDigTheFieldOutAndItRefills) {
  ASSERT_EQ(pieces.size(), 9u);
  // Standing at the end of the walkable ground, facing the field.
  digger->SetPositionAndRotation({4, 0, 0}, host::Quat::LookRotation({1, 0, 0}));
  w.Step(1.0f / 60.0f, 2);
  EXPECT_EQ(zone->PiecesLeft(), 9);
  EXPECT_TRUE(w.scene().Find("CameraDig")->ActiveSelf()) << "digging uses the low camera";

  // The dig clip strikes every half second once the start-up delay has passed; four strikes
  // of power 1 take a piece down its four steps. Pickups in the air can take query slots
  // from pieces, so a piece may need a later stroke: dig until the zone is dug out.
  int frames = 0;
  while (Completed() < 9 && frames < 600) {
    w.Step(1.0f / 60.0f);
    ++frames;
  }
  ASSERT_EQ(Completed(), 9) << "dug out within 10 s";
  EXPECT_EQ(zone->PiecesLeft(), 0);
  w.Step(1.0f / 60.0f);
  EXPECT_EQ(zone->PiecesLeft(), 9) << "refilled at once while the restore waits";
  EXPECT_EQ(w.LogLines().size(), 36u) << "one accumulator line per piece per counted strike";

  // Walk off so the refilled field is not dug again.
  digger->SetPosition({0, 0, 0});
  w.Step(1.0f / 60.0f, 60);
  for (const game::Piece* p : pieces) EXPECT_NEAR(p->Object().Position().y, -1.5f, 1e-4f);
  EXPECT_EQ(Completed(), 9);

  // The refill comes 3 s after the zone was dug out; the pieces glide back up.
  w.Step(1.0f / 60.0f, 150);
  EXPECT_EQ(Completed(), 0);
  for (const game::Piece* p : pieces) EXPECT_NEAR(p->Object().Position().y, -0.5f, 1e-4f);
  EXPECT_FALSE(w.scene().Find("CameraDig")->ActiveSelf());
  EXPECT_TRUE(w.scene().Find("CameraDefault")->ActiveSelf());
  // Every piece threw 1 + 2 + 3 + 4 stones; they have all flown to the digger by now.
  EXPECT_FLOAT_EQ(game::CurrencyManager::Instance()->CurrentStones(), 90.0f);
  w.scene().ForEach([&](host::SceneObject& o) {
    if (!o.IsTemplate() && o.CompareTag("Collectable"))
      ADD_FAILURE() << "a stone never reached the digger; it is at y " << o.Position().y;
  });
}

TEST(DigFieldDigsim, DragDigOutAndRefill) {
  const DigsimResult run = RunDigsim({kScene, "--memory-store", "--script", kScript});
  ASSERT_EQ(run.status, 0) << "digsim must be built beside the tests (" << DIGGER_BINARY_DIR << "): " << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<nlohmann::json> lines = run.JsonLines();

  // Split the printed values into the script's snapshots, in order.
  std::vector<nlohmann::json> digger, zones, stones;
  std::vector<std::map<std::string, nlohmann::json>> positions(2), completed(2);
  int logs = 0;
  for (const nlohmann::json& j : lines) {
    if (j.contains("log")) {
      ++logs;
      continue;
    }
    const std::string object = j.value("object", "");
    const std::string component = j.value("component", "");
    const nlohmann::json& v = j["values"];
    if (object == "Digger") digger.push_back(v["position"]);
    if (component == "DigZone") zones.push_back(v["PiecesLeft"]);
    if (component == "CurrencyManager") stones.push_back(v["CurrentStones"]);
    const size_t snapshot = zones.empty() ? 0 : zones.size() - 1;
    if (object.rfind("DigField/Piece_", 0) == 0 && snapshot < 2) {
      if (component == "Piece") completed[snapshot][object] = v["Completed"];
      else positions[snapshot][object] = v["position"];
    }
  }

  ASSERT_EQ(digger.size(), 1u);
  EXPECT_NEAR(digger[0][0].get<float>(), 4.0f, 1e-3f) << "the drag stopped at the end of the walkable ground";
  ASSERT_EQ(zones.size(), 2u);
  ASSERT_EQ(stones.size(), 2u);
  EXPECT_EQ(logs, 36) << "nine pieces, four strikes each";

  // Dug out: every piece at full depth and completed; the count already back at nine.
  EXPECT_EQ(zones[0].get<int>(), 9);
  ASSERT_EQ(positions[0].size(), 9u);
  for (const auto& [name, p] : positions[0]) EXPECT_NEAR(p[1].get<float>(), -1.5f, 1e-4f) << name;
  for (const auto& [name, c] : completed[0]) EXPECT_TRUE(c.get<bool>()) << name;
  EXPECT_FLOAT_EQ(stones[0].get<float>(), 90.0f) << "1 + 2 + 3 + 4 pickups from each of nine pieces";

  // Refilled: every piece back at its start, ready to dig again.
  EXPECT_EQ(zones[1].get<int>(), 9);
  ASSERT_EQ(positions[1].size(), 9u);
  for (const auto& [name, p] : positions[1]) EXPECT_NEAR(p[1].get<float>(), -0.5f, 1e-4f) << name;
  for (const auto& [name, c] : completed[1]) EXPECT_FALSE(c.get<bool>()) << name;
  EXPECT_FLOAT_EQ(stones[1].get<float>(), 90.0f);
}

}  // namespace
}  // namespace digtest
