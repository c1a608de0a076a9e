// Scenes from files, started and played in a TestWorld.
#include <gtest/gtest.h>

#include "engine/scenefile/scene_loader.h"
#include "engine/scenefile/scene_paths.h"
#include "probe_components.h"
#include "tests/support/scene_loading.h"

namespace {

using scenetest::LoaderHookProbe;
using scenetest::LoaderProbe;

// The four objects differ in what should hold hooks back: nothing, an inactive object, a disabled
// component, and being a copy made by the file. The template's _target names its own child by
// path, which gives the copying test a reference that has to be redirected.
const char* kScene = R"({
  "objects": [
    {"name": "Live", "components": [{"type": "LoaderHookProbe"}]},
    {"name": "Hidden", "active": false, "components": [{"type": "LoaderHookProbe"}]},
    {"name": "Off", "components": [{"type": "LoaderHookProbe", "enabled": false}]},
    {"name": "Copy", "instance": "Spawnable"}
  ],
  "templates": [
    {"name": "Spawnable", "components": [{"type": "LoaderHookProbe"}, {"type": "LoaderProbe", "_target": "Spawnable/Part"}],
     "children": [{"name": "Part"}]}
  ]
})";

TEST(LoadedScene, HooksRunForTheSceneButNeverForTemplates) {
  TestWorld w;
  LoadJson(w, kScene);
  w.Start();
  w.Step();
  // The result is dereferenced unchecked, so each path used must exist and carry a
  // LoaderHookProbe. Paths reach templates too, which is how the counters of "Spawnable" can be
  // read.
  auto hooks = [&](const char* path) -> LoaderHookProbe& {
    return *engine::FindObjectByPath(w.scene(), path)->GetComponent<LoaderHookProbe>();
  };
  EXPECT_EQ(hooks("Live")._created, 1);
  EXPECT_EQ(hooks("Live")._firstFrames, 1);
  EXPECT_EQ(hooks("Copy")._firstFrames, 1) << "a copy made by the file is part of the scene";
  EXPECT_EQ(hooks("Hidden")._firstFrames, 0) << "not before its object is active";
  EXPECT_EQ(hooks("Off")._firstFrames, 0) << "a switched-off component gets no hooks";
  EXPECT_EQ(hooks("Spawnable")._created, 0);
  EXPECT_EQ(hooks("Spawnable")._firstFrames, 0);
}

// The reference must lead to the copy's own "Part". Had it been copied as it stood, it would still
// point at the template's child. OnCreate is expected to have run by the time Instantiate returns,
// as no Step follows.
TEST(LoadedScene, ACopyMadeDuringPlayPointsIntoItself) {
  TestWorld w;
  LoadJson(w, kScene);
  w.Start();
  host::SceneObject& original = *engine::FindObjectByPath(w.scene(), "Spawnable");
  host::SceneObject& copy = w.scene().Instantiate(original, {1, 2, 3}, host::Quat::Identity());
  auto* probe = copy.GetComponent<LoaderProbe>();
  ASSERT_NE(probe, nullptr);
  ASSERT_EQ(copy.ChildCount(), 1);
  EXPECT_EQ(probe->_target.Get(), copy.Child(0)) << "the template's reference to its own part follows the copy";
  EXPECT_FALSE(copy.IsTemplate());
  EXPECT_EQ(copy.GetComponent<LoaderHookProbe>()->_created, 1);
}

TEST(LoadedScene, ABadSceneLeavesTheWorldAsItWas) {
  TestWorld w;
  LoadJson(w, kScene);
  // The unknown component type must throw before the earlier scene is replaced; finding "Live"
  // afterwards shows that the old objects are still there.
  EXPECT_THROW(LoadJson(w, R"({"objects": [{"name": "X", "components": [{"type": "Nope"}]}]})"), engine::SceneFileError);
  EXPECT_NE(engine::FindObjectByPath(w.scene(), "Live"), nullptr);
}

}  // namespace
