// Merge: the ground height below the object, published to its renderer as "_MergeY".
#include <gtest/gtest.h>

#include "effects/merge.h"
#include "engine/physics/physics_components.h"
#include "engine/render/render_model.h"
#include "tests/support/test_world.h"

namespace fxtest {
namespace {

// Checks the height that Merge publishes against a slab with a known top. A test lays the slab
// with Ground, hangs an object with a renderer and a Merge above it or beside it, starts the world
// and steps frames, then reads the value back from the renderer. In each case over visible ground
// the expected value is the slab's top less 0.15.
class MergeScene : public ::testing::Test {
 protected:
  // A slab whose top is at height `top`, spanning x and z from -5 to 5.
  host::SceneObject& Ground(float top, int layer = 0) {
    host::SceneObject& g = w.Create("Ground");
    // The box is 1 high and centred on its object, so its centre sits half a unit under the top:
    // for top 2 the centre is at 1.5 and the slab spans 1 to 2.
    g.SetPosition({0, top - 0.5f, 0});
    g.SetLayer(layer);
    w.Add<engine::BoxCollider>(g).size = {10, 1, 10};
    return g;
  }
  game::Merge& Merger(host::Vec3 at) {
    merger = &w.Create("Merger");
    merger->SetPosition(at);
    renderer = &w.Add<engine::render::MeshRenderer>(*merger);
    return w.Add<game::Merge>(*merger);
  }
  // The fallback of -100 tells a height that was never published from a published zero.
  float Published() const { return renderer->PropertyOr("_MergeY", -100); }

  TestWorld w;
  host::SceneObject* merger = nullptr;
  engine::render::MeshRenderer* renderer = nullptr;
};

TEST_F(MergeScene, OverGroundAtTwoPublishesOnePointEightyFive) {
  Ground(2);
  Merger({1, 6, 1});
  w.Start();
  w.Step();
  EXPECT_FLOAT_EQ(Published(), 1.85f);
}

TEST_F(MergeScene, OverAGapItKeepsTheLastHeight) {
  Ground(2);
  Merger({0, 6, 0});
  w.Start();
  w.Step();
  // The slab ends at x = 5, so from here nothing lies below.
  merger->SetPosition({50, 6, 0});
  w.Step(1.0f / 60.0f, 3);
  EXPECT_FLOAT_EQ(Published(), 1.85f);
}

TEST_F(MergeScene, NeverOverGroundPublishesZero) {
  Ground(2);
  Merger({50, 6, 0});
  w.Start();
  w.Step(1.0f / 60.0f, 3);
  EXPECT_EQ(Published(), 0.0f);
}

TEST_F(MergeScene, GroundOnTheIgnoreRaycastLayerIsNotSeen) {
  Ground(2, /*layer=*/2);
  Merger({0, 6, 0});
  w.Start();
  w.Step();
  EXPECT_EQ(Published(), 0.0f);
}

TEST_F(MergeScene, OtherRendererValuesStay) {
  Ground(3);
  Merger({0, 6, 0});
  // The value is put in the list before Merge runs, so publishing has to leave entries under other
  // names alone.
  renderer->properties.push_back({"_Tint", 0.25f});
  w.Start();
  w.Step();
  EXPECT_FLOAT_EQ(Published(), 2.85f);
  EXPECT_EQ(renderer->PropertyOr("_Tint", -1), 0.25f);
}

TEST_F(MergeScene, WithoutARendererItStillTracksTheHeight) {
  Ground(2);
  merger = &w.Create("Bare");
  merger->SetPosition({0, 6, 0});
  auto& merge = w.Add<game::Merge>(*merger);
  w.Start();
  w.Step();
  EXPECT_FLOAT_EQ(merge.Length(), 1.85f);
}

}  // namespace
}  // namespace fxtest
