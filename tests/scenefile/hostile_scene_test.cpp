// Hostile or mistaken scene files: each is refused with one located line, quickly, without
// a crash, a stack overflow or a pile of memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "engine/scenefile/scene_loader.h"
#include "tests/support/temp_dir.h"

namespace {

using engine::LoadSceneText;
using engine::SceneFileError;

std::string Refusal(const std::string& text) {
  try {
    LoadSceneText(text, "scene.json");
  } catch (const SceneFileError& e) {
    return e.what();
  }
  return "(loaded)";
}

struct Hostile {
  const char* what;
  std::string text;
  std::string message;  // the whole line when exact, else a part of it
  bool exact = true;
};

void ExpectRefused(const Hostile& c) {
  std::string got = Refusal(c.text);
  if (c.exact) EXPECT_EQ(got, c.message) << c.what;
  else EXPECT_THAT(got, testing::HasSubstr(c.message)) << c.what;
  EXPECT_EQ(got.find('\n'), std::string::npos) << c.what << ": one line";
}

TEST(HostileScene, NumbersBeyondTheDoubleRangeAreRefusedWhereTheyAre) {
  const Hostile cases[] = {
      {"in a field", "{\"objects\": [{\"name\": \"A\",\n \"components\": [{\"type\": \"LoaderProbe\", \"_speed\": 1e999}]}]}",
       "scene.json:2: /objects/0/components/0/_speed: number 1e999 is beyond the range of a double"},
      {"negative, in a position", R"({"objects": [{"name": "A", "position": [0, -1e999, 0]}]})",
       "scene.json:1: /objects/0/position/1: number -1e999 is beyond the range of a double"},
      {"in a note", "{\"//\": 1E400, \"objects\": []}",
       "scene.json:1: /~1~1: number 1E400 is beyond the range of a double"},
      {"at the top", "-1e999", "scene.json:1: number -1e999 is beyond the range of a double"},
  };
  for (const Hostile& c : cases) ExpectRefused(c);
}

TEST(HostileScene, ANumberBelowTheSmallestDoubleIsZeroNotAFault) {
  EXPECT_NO_THROW(LoadSceneText(R"({"objects": [{"name": "A", "position": [1e-999, 0, 0]}]})", "scene.json"));
}

TEST(HostileScene, AFifoOrAFolderIsRefusedWithoutWaiting) {
  TempDir dir;
  const std::string fifo = dir.File("scene.json");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, dir.path.string()}) {
    try {
      engine::LoadSceneFile(path);
      ADD_FAILURE() << path << ": loaded";
    } catch (const SceneFileError& e) {
      EXPECT_THAT(e.what(), testing::StartsWith(path + ": cannot be read: "));
      EXPECT_THAT(e.what(), testing::HasSubstr("not a regular file"));
    }
  }
}

}  // namespace
