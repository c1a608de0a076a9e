// The 3 x 3 island world end to end: the scene through the real loader, and digsim playing
// dig, sell, buy the right island, walk across the opened border, dig there and restart.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "flow/saved_keys.h"
#include "tests/support/run_digsim.h"
#include "tests/support/scene_loading.h"
#include "world/dig_zone.h"
#include "world/island.h"

namespace {

const char* kScene = "content/scenes/islands_world.json";
const char* kScript = "content/scripts/islands_world_play.json";

game::Island* IslandAt(TestWorld& w, int c, int r) {
  host::SceneObject* o = w.scene().Find("World/Island_" + std::to_string(c) + "_" + std::to_string(r));
  return o ? o->GetComponent<game::Island>() : nullptr;
}

TEST(IslandsWorldScene, IslandsFindTheirGridNeighboursAndOnlyTheSidesOfTheStartAreBuyable) {
  TestWorld w;
  LoadFile(w, kScene);
  w.Start();
  w.Step();
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) {
      game::Island* island = IslandAt(w, c, r);
      ASSERT_NE(island, nullptr);
      auto neighbour = [&](const char* side) { return w.Field<game::Island::SideData>(*island, side).NeighborIsland.Get(); };
      EXPECT_EQ(neighbour("_leftNeighbor"), c > 0 ? IslandAt(w, c - 1, r) : nullptr) << c << "," << r;
      EXPECT_EQ(neighbour("_rightNeighbor"), c < 2 ? IslandAt(w, c + 1, r) : nullptr) << c << "," << r;
      EXPECT_EQ(neighbour("_topNeighbor"), r < 2 ? IslandAt(w, c, r + 1) : nullptr) << c << "," << r;
      EXPECT_EQ(neighbour("_bottomNeighbor"), r > 0 ? IslandAt(w, c, r - 1) : nullptr) << c << "," << r;

      const bool start = c == 1 && r == 1;
      const bool side = (c == 1) != (r == 1);
      EXPECT_EQ(island->Activated(), start) << c << "," << r;
      EXPECT_EQ(island->Visible(), start || side) << c << "," << r;
      // Far islands are hidden by the player controller's switch.
      host::SceneObject* buy = w.scene().Find("World/Island_" + std::to_string(c) + "_" + std::to_string(r) + "/Buy");
      ASSERT_NE(buy, nullptr);
      EXPECT_EQ(buy->ActiveSelf(), side) << c << "," << r;
    }
}

TEST(IslandsWorldDigsim, DigSellBuyWalkAcrossDigThereAndRestart) {
  const DigsimResult run = RunDigsim({kScene, "--memory-store", "--script", kScript});
  ASSERT_EQ(run.status, 0) << "digsim must be built beside the tests (" << DIGGER_BINARY_DIR << "): " << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<nlohmann::json> lines = run.JsonLines();

  // The printed values of each object (and component), in the order printed.
  std::map<std::string, std::vector<nlohmann::json>> printed;
  std::vector<nlohmann::json> stores;
  for (const nlohmann::json& j : lines) {
    if (j.contains("store")) stores.push_back(j["store"]);
    if (!j.contains("values")) continue;
    printed[j.value("object", "") + "#" + j.value("component", "")].push_back(j["values"]);
  }
  auto at = [&](const std::string& key, size_t i) -> const nlohmann::json& {
    static const nlohmann::json none;
    const auto it = printed.find(key);
    if (it == printed.end() || i >= it->second.size()) {
      ADD_FAILURE() << "no print " << i << " of " << key;
      return none;
    }
    return it->second[i];
  };
  const std::string right = "World/Island_2_1#Island";
  const std::string digger = "Digger#";
  const std::string dig = "Digger#Dig";
  const std::string wallet = "Wallet#CurrencyManager";

  // At the start the right island is buyable at 20; the corner beyond it is hidden.
  EXPECT_EQ(at(right, 0)["Visible"], true);
  EXPECT_EQ(at(right, 0)["Activated"], false);
  EXPECT_EQ(at(right, 0)["CurrentCost"], 20);
  EXPECT_EQ(at("World/Island_2_2/Buy#", 0)["active"], false);

  // Digging the middle field gives stones.
  EXPECT_GT(at(wallet, 0)["CurrentStones"].get<float>(), 0.0f);
  EXPECT_EQ(at(wallet, 0)["CurrentMoney"].get<float>(), 0.0f);

  // The fence stops the digger at the border; in the buy zone without money nothing is paid.
  const float blockedX = at(digger, 0)["position"][0].get<float>();
  EXPECT_GT(blockedX, 4.0f);
  EXPECT_LT(blockedX, 5.0f);
  EXPECT_EQ(at(dig, 0)["_tempBuyIsland"], "World/Island_2_1#Island");
  EXPECT_EQ(at(right, 1)["Activated"], false);
  EXPECT_EQ(at(right, 1)["CurrentCost"], 20);

  // The market sells every stone.
  const float money = at(wallet, 1)["CurrentMoney"].get<float>();
  EXPECT_GT(money, 20.0f);
  EXPECT_EQ(at(wallet, 1)["CurrentStones"].get<float>(), 0.0f);

  // Standing in the buy zone pays the island off; it is dropped once bought.
  EXPECT_EQ(at(dig, 1)["_tempBuyIsland"], "World/Island_2_1#Island");
  EXPECT_EQ(at(right, 2)["Activated"], true);
  EXPECT_EQ(at(right, 2)["CurrentCost"], 0);
  EXPECT_EQ(at(dig, 2)["_tempBuyIsland"], nullptr);
  EXPECT_EQ(at(dig, 2)["_buyCoinSpawnTimer"].get<float>(), 0.0f);
  EXPECT_FLOAT_EQ(money - at(wallet, 2)["CurrentMoney"].get<float>(), 20.0f);
  // The shared border is open on both sides; the ground joined the middle island's zone.
  EXPECT_EQ(at("World/Island_1_1/Content/RightBorder#", 0)["activeInScene"], false);
  EXPECT_EQ(at("World/Island_2_1/Content/LeftBorder#", 0)["activeInScene"], false);
  EXPECT_EQ(at("World/Island_2_1/Content/Field#DigZone", 0)["OwnerZone"], "World/Island_1_1/Content/Field#DigZone");
  // The corner beyond is revealed.
  EXPECT_EQ(at("World/Island_2_2#Island", 0)["Visible"], true);
  EXPECT_EQ(at("World/Island_2_2/Buy#", 1)["active"], true);

  // The digger walks across onto the bought island and digs its field.
  EXPECT_GT(at(digger, 3)["position"][0].get<float>(), 6.0f);
  EXPECT_GT(at(wallet, 4)["CurrentStones"].get<float>(), at(wallet, 3)["CurrentStones"].get<float>());
  const nlohmann::json& piece = at("World/Island_2_1/Content/Field/Piece_2_0#Piece", 0);
  EXPECT_EQ(piece["Owner"], "World/Island_1_1/Content/Field#DigZone");
  EXPECT_LT(piece["_currentShiftCount"].get<int>(), 4);

  // The purchase is stored as one island key with the value 1.
  ASSERT_EQ(stores.size(), 1u);
  int islandKeys = 0;
  for (const auto& [key, value] : stores[0].items()) {
    if (key.find_first_not_of("-0123456789") != std::string::npos) continue;
    ++islandKeys;
    EXPECT_EQ(value, 1);
  }
  EXPECT_EQ(islandKeys, 1);

  // After the restart the island is back as bought, still labelled with its full price, its
  // border open and its corner neighbour revealed: the digger walks straight across.
  EXPECT_EQ(at(right, 3)["Activated"], true);
  EXPECT_EQ(at(right, 3)["CurrentCost"], 20);
  EXPECT_EQ(at("World/Island_1_1/Content/RightBorder#", 1)["activeInScene"], false);
  EXPECT_EQ(at("World/Island_2_2/Buy#", 2)["active"], true);
  EXPECT_GT(at(digger, 4)["position"][0].get<float>(), 10.0f);
}

}  // namespace
