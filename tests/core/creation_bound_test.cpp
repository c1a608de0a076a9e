// Whatever a scene asks for, copying objects during play is bounded: a frame makes at most
// so many objects, and copies made by the creation hooks of copies stop at a depth; past
// either, one log line a frame and the rest dropped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/scene.h"
#include "tests/support/test_world.h"

namespace {

// Asks for `_perFrame` copies of `_original` every frame, counting those it got.
class CreationSpawner : public host::Component {
 public:
  host::Ref<host::SceneObject> _original;
  int _perFrame = 0;
  int _made = 0;
  int _refused = 0;
  void OnFrame() override {
    for (int k = 0; k < _perFrame; ++k) {
      if (host::scene::Instantiate(*_original, {}, host::Quat::Identity())) ++_made;
      else ++_refused;
    }
  }
  static void Reflect(host::TypeBuilder<CreationSpawner>& t) {
    t.Field("_original", &CreationSpawner::_original).Field("_perFrame", &CreationSpawner::_perFrame);
  }
};
HOST_REGISTER_COMPONENT(CreationSpawner)

// Copies `_original` `_copies` times as soon as it is created: a template that holds one of
// these pointing at itself copies itself without end.
class CreationSeed : public host::Component {
 public:
  host::Ref<host::SceneObject> _original;
  int _copies = 1;
  void OnCreate() override {
    for (int k = 0; k < _copies; ++k) host::scene::Instantiate(*_original, {}, host::Quat::Identity());
  }
  static void Reflect(host::TypeBuilder<CreationSeed>& t) {
    t.Field("_original", &CreationSeed::_original).Field("_copies", &CreationSeed::_copies);
  }
};
HOST_REGISTER_COMPONENT(CreationSeed)

constexpr size_t kPerFrame = engine::Scene::kMaxCreatedPerFrame;

TEST(CreationBound, AFrameMakesAtMostTheBoundThenDropsTheRestWithOneLine) {
  TestWorld w;
  host::SceneObject& stone = w.Create("Stone", nullptr, true);
  w.Create("Shine", &stone);  // two objects a copy
  auto& spawner = w.Add<CreationSpawner>(w.Create("Spawner"));
  spawner._original = &stone;
  spawner._perFrame = static_cast<int>(kPerFrame / 2) + 10;
  w.Start();
  w.Step();
  EXPECT_EQ(spawner._made, static_cast<int>(kPerFrame / 2)) << "every copy whole: no half copies";
  EXPECT_EQ(spawner._refused, 10);
  ASSERT_EQ(w.LogLines().size(), 1u);
  EXPECT_EQ(w.LogLines()[0], "test: copies of \"Stone\" dropped: more than " + std::to_string(kPerFrame) +
                                 " objects made in one frame (the limit of a frame)");
  spawner._perFrame = 3;
  w.Step();
  EXPECT_EQ(spawner._made, static_cast<int>(kPerFrame / 2) + 3) << "the next frame has its own allowance";
  EXPECT_EQ(w.LogLines().size(), 1u);
}

TEST(CreationBound, CopiesMadeWhileCopyingStopAtADepth) {
  for (int copies : {1, 2}) {
    TestWorld w;
    host::SceneObject& seed = w.Create("Seed", nullptr, true);
    auto& grow = w.Add<CreationSeed>(seed);
    grow._original = &seed;
    grow._copies = copies;
    w.Start();
    const size_t before = w.scene().ObjectCount();
    host::scene::Instantiate(seed, {}, host::Quat::Identity());
    const size_t made = w.scene().ObjectCount() - before;
    EXPECT_GE(made, 1u) << copies;
    EXPECT_LE(made, kPerFrame) << copies;
    ASSERT_EQ(w.LogLines().size(), 1u) << copies;
    EXPECT_THAT(w.LogLines()[0], testing::HasSubstr("test: copies of \"Seed\" dropped: "));
    if (copies == 1) {
      EXPECT_THAT(w.LogLines()[0], testing::HasSubstr("copies made while copying, " +
                                                      std::to_string(engine::Scene::kMaxCopyDepth) +
                                                      " deep (the limit of copying)"));
    }
  }
}

}  // namespace
