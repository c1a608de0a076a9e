#include "engine/scenefile/scene_paths.h"

#include <gtest/gtest.h>

#include "engine/scenefile/scene_loader.h"

namespace {

// Same-named siblings, a parent of many children (indexed), and a template named as a scene
// object, so a path's way can fail in the scene after a shared start and end in a template.
const char* kScene = R"({
  "objects": [
    {"name": "World", "children": [
      {"name": "Island", "children": [{"name": "Zone"}, {"name": "Line"}]},
      {"name": "Island", "children": [{"name": "Zone"}, {"name": "Gate"}]},
      {"name": "A"}, {"name": "B"}, {"name": "C"}, {"name": "D"}, {"name": "E"}, {"name": "F"},
      {"name": "G", "children": [{"name": "Deep", "children": [{"name": "Down"}]}]}
    ]},
    {"name": "Ui", "children": [{"name": "Panel"}]}
  ],
  "templates": [
    {"name": "World", "children": [{"name": "OnlyInTemplate"}]},
    {"name": "Stone", "children": [{"name": "Shine"}]}
  ]
})";

TEST(PathFinder, FindsEachPathAsASingleLookUpDoesWhateverCameBefore) {
  const auto scene = engine::LoadSceneText(kScene, "scene.json");
  const std::vector<std::string> paths = {
      "World/Island/Zone", "World/Island/Line", "World/Island[1]/Zone", "World/Island[1]/Gate",
      "World/Island[1]/Line", "World/Island", "World", "World/", "World/Island/", "World//Island",
      "World/G/Deep/Down", "World/G/Deep", "World/G/Deep/Down/", "World/G/Nothing", "World/OnlyInTemplate",
      "World/OnlyInTemplate/", "Stone/Shine", "Stone", "Ui/Panel", "Ui/Panel/Nothing", "Nothing", "Nothing/Else",
      "World/A", "World/F", "World/Island[2]", "/World", "World/Island[1]"};
  // Every path after every other, so each way down starts from every kept one.
  for (const std::string& before : paths) {
    for (const std::string& path : paths) {
      engine::PathFinder finder(*scene);
      finder.Find(before);
      EXPECT_EQ(finder.Find(path), engine::FindObjectByPath(*scene, path)) << before << " then " << path;
    }
  }
  // And all in one run, twice over.
  engine::PathFinder finder(*scene);
  for (int round = 0; round < 2; ++round)
    for (const std::string& path : paths) EXPECT_EQ(finder.Find(path), engine::FindObjectByPath(*scene, path)) << path;
}

}  // namespace
