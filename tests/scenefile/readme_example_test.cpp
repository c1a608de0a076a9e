// The scene example of the README must stay a scene that loads.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/scenefile/scene_loader.h"
#include "engine/scenefile/scene_paths.h"

namespace {

// Returns the lines between the first fence after the heading and the closing fence, or an empty
// string when the heading or fence is absent. The rest of the opening fence line is skipped, and
// the newline before the closing fence is left out.
std::string Block(const std::string& text, const std::string& heading, const std::string& fence) {
  size_t at = text.find(heading);
  if (at == std::string::npos) return {};
  size_t start = text.find(fence, at);
  if (start == std::string::npos) return {};
  start = text.find('\n', start) + 1;
  size_t end = text.find("\n```", start);
  return text.substr(start, end - start);
}

TEST(ReadmeExample, TheSceneExampleLoads) {
  std::ifstream in(std::string(DIGGER_SOURCE_DIR) + "/README.md");
  std::stringstream ss;
  ss << in.rdbuf();
  std::string example = Block(ss.str(), "## Making a scene", "```json");
  // An unreadable README leaves the stream empty, so a missing file, heading or fence stops here.
  ASSERT_FALSE(example.empty());
  std::unique_ptr<engine::Scene> scene;
  ASSERT_NO_THROW(scene = engine::LoadSceneText(example, "README.md"));
  EXPECT_NE(engine::FindObjectByPath(*scene, "World/Island_1_2/DigZone"), nullptr);
  EXPECT_EQ(engine::FindObjectByPath(*scene, "World/Island_1_1")->Id(), 11);
}

}  // namespace
