// tools/make_default_world.py: its default output is the embedded world, and its options make
// large worlds whose every island price fits the scene's 32-bit `_cost`.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/scenefile/scene_loader.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs the generator with these options (no spaces in them) and returns its exit status.
int Generate(const std::string& options) {
  // The script path is relative, so the tests have to run from the directory that holds tools/ and
  // content/. Both output streams are discarded, which leaves the exit status as the one sign of
  // failure.
  const std::string command = "python3 tools/make_default_world.py " + options + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  // system() gives back a wait status, not the exit code itself. When there was no normal exit
  // there is no code to extract, and -1 cannot be mistaken for success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Walks the tree depth first, an object's own islands before its children's; missing lists count
// as empty. An Island without `_cost` throws. Prices are read as long long so that one beyond 32
// bits reaches the range check unwrapped.
void CollectCosts(const nlohmann::json& object, std::vector<long long>& costs) {
  for (const auto& c : object.value("components", nlohmann::json::array()))
    if (c.value("type", "") == "Island") costs.push_back(c.at("_cost").get<long long>());
  for (const auto& child : object.value("children", nlohmann::json::array())) CollectCosts(child, costs);
}

std::vector<long long> IslandCosts(const std::string& path) {
  const nlohmann::json scene = nlohmann::json::parse(ReadBytes(path));
  std::vector<long long> costs;
  for (const auto& o : scene.at("objects")) CollectCosts(o, costs);
  return costs;
}

TEST(WorldGenerator, DefaultOutputIsTheEmbeddedWorldByteForByte) {
  TempDir dir;
  ASSERT_EQ(Generate("--out " + dir.File("world.json")), 0);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files in full.
  EXPECT_TRUE(ReadBytes(dir.File("world.json")) == ReadBytes("content/embedded/default_world.json"))
      << "tools/make_default_world.py no longer writes content/embedded/default_world.json";
}

TEST(WorldGenerator, LargeGridsKeepEveryPriceInRangeUnderEachRule) {
  struct Case {
    size_t grid;
    std::string options;
    long long maxCost;
  };
  // The farthest island of a 32 x 32 grid is 31 steps from the start island (16, 16).
  const Case cases[] = {
      {32, "", 2'000'000'000},
      {32, "--price-rule linear --cost-step 500", 220 + 500LL * 31},
      {32, "--max-cost 2147483647", std::numeric_limits<int32_t>::max()},
      {40, "--cost-growth 50", 2'000'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    TempDir dir;
    ASSERT_EQ(Generate("--grid " + std::to_string(c.grid) + " " + c.options + " --out " + dir.File("world.json")), 0);
    const std::vector<long long> costs = IslandCosts(dir.File("world.json"));
    // One price per grid cell, so 32 x 32 gives 1024. This also stops the loop below from passing
    // on an empty list.
    ASSERT_EQ(costs.size(), c.grid * c.grid);
    long long highest = 0;
    int free = 0;
    for (long long cost : costs) {
      EXPECT_GE(cost, 0);
      EXPECT_LE(cost, std::numeric_limits<int32_t>::max());
      highest = std::max(highest, cost);
      free += cost == 0;
    }
    EXPECT_EQ(free, 1) << "only the start island is free";
    // An exact match, not just a bound: the linear case must reach 220 + 500 * 31 = 15720, and the
    // --max-cost case must reach the limit it was given.
    EXPECT_EQ(highest, c.maxCost);
    if (c.grid == 32 && c.options.empty()) {  // the engine takes it: every price within the range it accepts
      auto scene = engine::LoadSceneFile(dir.File("world.json"));
      EXPECT_NE(scene->Find("World/Island_31_31"), nullptr);
    }
  }
}

TEST(WorldGenerator, RefusesOptionsOutOfRange) {
  // Shared by all the runs, so the single check after the loop covers every refused option.
  TempDir dir;
  for (const std::string options : {"--grid 0", "--grid 65", "--max-cost 2147483648", "--first-cost 0",
                                    "--cost-growth 0.5", "--cost-growth inf", "--price-rule square"}) {
    SCOPED_TRACE(options);
    EXPECT_NE(Generate(options + " --out " + dir.File("world.json")), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("world.json"))) << "a refused run writes nothing";
}

}  // namespace
