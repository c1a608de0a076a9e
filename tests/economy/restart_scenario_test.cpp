// Saved progress across launches, end to end: digsim plays the trading loop on a store
// file (dig, sell, buy an upgrade, dig a little more), then a second launch on the same
// file starts with what the first one left.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/run_digsim.h"
#include "tests/support/temp_dir.h"

namespace econtest {
namespace {

using nlohmann::json;

// Builds the path from DIGGER_SOURCE_DIR, so the scenarios do not depend on the directory the
// tests are started in.
std::string Source(const std::string& relative) { return std::string(DIGGER_SOURCE_DIR) + "/" + relative; }

// What one launch left behind: exit status, printed JSON lines and error text. The status starts
// at -1, so a default-made run does not look like a successful one.
struct DigsimRun {
  int status = -1;
  std::vector<json> lines;
  std::string err;

  // The last printed values of a component on an object.
  json Values(const std::string& object, const std::string& component) const {
    // The loop runs on after a match, so a later line replaces an earlier one and the final state
    // wins. With no match the result stays a null value.
    json found;
    for (const json& l : lines)
      if (l.value("object", "") == object && l.value("component", "") == component) found = l["values"];
    return found;
  }
  std::vector<json> AllValues(const std::string& object, const std::string& component) const {
    // Keeps print order, so index 0 is the first print of the component and the index tells which
    // point of the script is being checked.
    std::vector<json> found;
    for (const json& l : lines)
      if (l.value("object", "") == object && l.value("component", "") == component) found.push_back(l["values"]);
    return found;
  }
  json Store() const {
    // As in Values, the last line carrying a store wins, which gives the contents at the end of
    // the run.
    json found;
    for (const json& l : lines)
      if (l.contains("store")) found = l["store"];
    return found;
  }
};

// Both launches go through here with the same scene and the same seed, so they differ just in the
// script and in what the store file already holds.
DigsimRun Digsim(const std::string& script, const std::string& store) {
  const DigsimResult run = RunDigsim({Source("content/scenes/economy_loop.json"), "--script", Source(script),
                                      "--store", store, "--seed", "1"});
  return DigsimRun{run.status, run.JsonLines(), run.err};
}

TEST(SavedProgressScenario, ASecondLaunchStartsWithTheFirstLaunchsProgress) {
  TempDir dir;
  const std::string store = dir.File("progress.db");

  const DigsimRun first = Digsim("content/scripts/economy_loop_play.json", store);
  ASSERT_EQ(first.status, 0) << first.err;

  // The first launch really traded: stones dug, sold as coins that all paid, an upgrade.
  const std::vector<json> wallet = first.AllValues("Wallet", "CurrencyManager");
  // The later checks index these prints by stage: 0 at the start, 1 after digging, 2 after the
  // sale, 3 at the end. A print added to or taken from the play script shifts them, so the count
  // is asserted first.
  ASSERT_EQ(wallet.size(), 4u);
  EXPECT_EQ(wallet[0]["CurrentMoney"], 0.0);
  const double dug = wallet[1]["CurrentStones"].get<double>();
  EXPECT_GT(dug, 0.0);
  // A stone is worth 2 in this scene, so the money after the sale must be twice the stones counted
  // in the print before it.
  EXPECT_EQ(wallet[2]["CurrentMoney"].get<double>(), dug * 2.0) << "every coin of the sale paid its share";
  const json shop = first.Values("Shop", "UpgradeManager");
  EXPECT_EQ(shop["CurrentShovelLevel"], 2);
  EXPECT_EQ(shop["_currentUpgradeCost"], 12);
  // The power starts at 2.4 and the first purchase multiplies it by 1.08. That gives 2.592, which
  // rounds to 3, where a fresh start digs with 2.
  EXPECT_EQ(first.Values("Digger", "Dig")["DigPower"], 3);
  EXPECT_GT(wallet[3]["CurrentStones"].get<double>(), 0.0) << "stones are carried into the next launch";

  // The same store path links the launches. This one runs the resume script, so its values have to
  // come from the file and not from new trading.
  const DigsimRun second = Digsim("content/scripts/economy_loop_resume.json", store);
  ASSERT_EQ(second.status, 0) << second.err;
  const json before = first.Values("Wallet", "CurrencyManager");
  const json after = second.Values("Wallet", "CurrencyManager");
  EXPECT_EQ(after["CurrentMoney"], before["CurrentMoney"]);
  EXPECT_EQ(after["CurrentStones"], before["CurrentStones"]);
  EXPECT_EQ(second.Values("Shop", "UpgradeManager"), shop);
  EXPECT_EQ(second.Values("Digger", "Dig")["DigPower"], 3);
  // The labels are compared as well as the numbers, because restored values that never reached the
  // screen would pass the checks above.
  for (const char* label : {"UI/MoneyText", "UI/ShopPanel/Level", "UI/ShopPanel/Cost"})
    EXPECT_EQ(second.Values(label, "ScreenText"), first.Values(label, "ScreenText")) << label;
  EXPECT_EQ(second.Store(), first.Store()) << "starting again writes nothing";
}

TEST(SavedProgressScenario, AFirstLaunchLeavesOnlyTheTwoShovelEntries) {
  TempDir dir;
  // The file name lies in a new temporary directory, so this launch finds no earlier progress.
  const DigsimRun fresh = Digsim("content/scripts/economy_loop_resume.json", dir.File("progress.db"));
  ASSERT_EQ(fresh.status, 0) << fresh.err;
  const json store = fresh.Store();
  ASSERT_EQ(store.size(), 2u) << store.dump();
  EXPECT_EQ(store["CurrentShovelLevel"], 1);
  // JSON holds the number as a double, and 2.4 as a double is not equal to 2.4f. Reading it back
  // as a float makes the exact comparison valid.
  EXPECT_EQ(store["CurrentShovelPower"].get<float>(), 2.4f);
  const json wallet = fresh.Values("Wallet", "CurrencyManager");
  EXPECT_EQ(wallet["CurrentMoney"], 0.0);
  EXPECT_EQ(wallet["CurrentStones"], 0.0);
  EXPECT_EQ(fresh.Values("UI/MoneyText", "ScreenText")["text"], "0");
  EXPECT_EQ(fresh.Values("Digger", "Dig")["DigPower"], 2);
  EXPECT_EQ(fresh.Values("UI/ShopPanel/Level", "ScreenText")["text"], "LEVEL 1");
  EXPECT_EQ(fresh.Values("UI/ShopPanel/Cost", "ScreenText")["text"], "11");
}

}  // namespace
}  // namespace econtest
