// The grass's side of the interaction: published positions, the effect camera, the test
// mover, and the painter's data defaults.
#include <gtest/gtest.h>

#include <cmath>

#include "effect_fakes.h"
#include "effects/geometry_grass_painter.h"
#include "effects/move_interactor.h"
#include "effects/set_interactive_shader_effects.h"
#include "effects/shader_interactor.h"
#include "engine/render/render_model.h"
#include "tests/support/scene_loading.h"
#include "tests/support/test_world.h"

namespace fxtest {
namespace {

using engine::render::CurrentModel;
using engine::render::ParamKind;

// Returns a reference to the array held by the current render model, so a test sees the latest
// published values without copying them.
const std::vector<host::Vec4>& PublishedPositions() {
  const engine::render::GlobalParam* p = CurrentModel()->Global("_Positions");
  // Being static, the empty list outlives the call and can be returned by reference. An
  // unpublished array then shows up as a wrong size and not as a crash.
  static const std::vector<host::Vec4> none;
  if (!p) return none;
  EXPECT_EQ(p->kind, ParamKind::VectorArray);
  return p->array;
}

// The count is published as _PositionArray and the vectors as _Positions, so the two names are
// easy to mix up. When nothing was published the result is -1, which no real count can be.
float PublishedCount() {
  const engine::render::GlobalParam* p = CurrentModel()->Global("_PositionArray");
  EXPECT_NE(p, nullptr);
  return p ? p->f : -1;
}

TEST(GrassPositions, AnEmptyListPublishesZeroAndOneHundredZeroEntries) {
  TestWorld w;
  w.Add<game::ShaderInteractor>(w.Create("Grass"));
  w.Start();
  w.Step();
  EXPECT_EQ(PublishedCount(), 0.0f);
  // The array is published at its full length of 100 whatever the count, so unused entries have to
  // be zero and the count tells how many are in use.
  ASSERT_EQ(PublishedPositions().size(), 100u);
  for (const host::Vec4& v : PublishedPositions()) EXPECT_EQ(v, host::Vec4(0, 0, 0, 0));
}

TEST(GrassPositions, ThreeObjectsFillTheFirstEntriesInListOrder) {
  TestWorld w;
  auto& grass = w.Add<game::ShaderInteractor>(w.Create("Grass"));
  host::SceneObject& a = w.Create("A");
  host::SceneObject& b = w.Create("B");
  host::SceneObject& c = w.Create("C");
  a.SetPosition({1, 2, 3});
  b.SetPosition({-4, 5, 6.5f});
  c.SetPosition({7, -8, 9});
  // The list order differs from the order in which the objects were created, so the checks can
  // tell which of the two the entries follow.
  grass.objects = {&c, &a, &b};
  w.Start();
  // The address of the storage is kept to show later that the frames refill the same array and do
  // not allocate another.
  const host::Vec4* storage = grass.positions.data();
  w.Step();
  EXPECT_EQ(PublishedCount(), 3.0f);
  const auto& published = PublishedPositions();
  ASSERT_EQ(published.size(), 100u);
  EXPECT_EQ(published[0], host::Vec4(7, -8, 9, 0));
  EXPECT_EQ(published[1], host::Vec4(1, 2, 3, 0));
  EXPECT_EQ(published[2], host::Vec4(-4, 5, 6.5f, 0));
  for (size_t i = 3; i < 100; ++i) EXPECT_EQ(published[i], host::Vec4(0, 0, 0, 0)) << "entry " << i;

  // The entries follow the objects every frame, in the one array made at construction.
  a.SetPosition({10, 20, 30});
  w.Step();
  EXPECT_EQ(PublishedPositions()[1], host::Vec4(10, 20, 30, 0));
  EXPECT_EQ(grass.positions.data(), storage);
  EXPECT_EQ(grass.positions.size(), 100u);
}

// A scene that lists positions of its own (shorter than 100) changes nothing: the array
// is the game's, 100 zero entries, and the frame writes and publishes within it.
TEST(GrassPositions, ASceneListOfPositionsIsNotTaken) {
  TestWorld w;
  // The scene gives the component both an object list and a positions list with one entry. Had the
  // second been taken, the array would have a length of 1, too short for the two objects.
  LoadJson(w, R"({"objects": [
    {"name": "A", "position": [1, 2, 3]}, {"name": "B", "position": [4, 5, 6]},
    {"name": "Grass", "components": [{"type": "ShaderInteractor", "objects": ["A", "B"],
                                      "positions": [[1, 2, 3, 4]]}]}]})");
  w.Start();
  w.Step();
  EXPECT_EQ(PublishedCount(), 2.0f);
  const auto& published = PublishedPositions();
  ASSERT_EQ(published.size(), 100u);
  EXPECT_EQ(published[0], host::Vec4(1, 2, 3, 0));
  EXPECT_EQ(published[1], host::Vec4(4, 5, 6, 0));
  for (size_t i = 2; i < 100; ++i) EXPECT_EQ(published[i], host::Vec4(0, 0, 0, 0)) << "entry " << i;
  EXPECT_EQ(w.scene().Find("Grass")->GetComponent<game::ShaderInteractor>()->positions.size(), 100u);
}

TEST(GrassPositions, TheArrayExistsFromConstructionAllZero) {
  // Built without a world or a start, so the 100 zero entries must come from construction itself.
  game::ShaderInteractor grass;
  ASSERT_EQ(grass.positions.size(), 100u);
  for (const host::Vec4& v : grass.positions) EXPECT_EQ(v, host::Vec4(0, 0, 0, 0));
}

TEST(GrassPositions, MoreThanOneHundredObjectsPublishTheFirstHundred) {
  TestWorld w;
  auto& grass = w.Add<game::ShaderInteractor>(w.Create("Grass"));
  // The x of each object equals its index, so entry 99 must hold 99. The 20 objects beyond the
  // array are dropped, and neither the count nor the array may grow past 100.
  for (int i = 0; i < 120; ++i) {
    host::SceneObject& o = w.Create("O" + std::to_string(i));
    o.SetPosition({static_cast<float>(i), 0, 0});
    grass.objects.push_back(&o);
  }
  w.Start();
  w.Step();
  EXPECT_EQ(PublishedCount(), 100.0f);
  ASSERT_EQ(PublishedPositions().size(), 100u);
  EXPECT_EQ(PublishedPositions()[99], host::Vec4(99, 0, 0, 0));
  EXPECT_EQ(grass.positions.size(), 100u);
}

TEST(GrassEffectCamera, PublishesTargetAndSizeOnceAndHoversOverTheTarget) {
  TestWorld w;
  host::SceneObject& cameraObject = w.Create("EffectCamera");
  // The height of 15 differs from both heights the player takes, 1 and 40, so a camera that copied
  // the player's height would be found out.
  cameraObject.SetPosition({0, 15, 0});
  auto& camera = w.Add<engine::render::Camera>(cameraObject);
  camera.orthographic = true;
  camera.orthographicSize = 12;
  camera.main = false;
  auto& effects = w.Add<game::SetInteractiveShaderEffects>(cameraObject);
  host::SceneObject& player = w.Create("Player");
  player.SetPosition({3, 1, -4});
  // The texture and the target are set before the start, because the texture is expected to be
  // published by the time Start returns.
  w.Field<host::RenderTexture>(effects, "rt") = host::RenderTexture{"GrassEffectRT"};
  w.Field<host::Ref<host::SceneObject>>(effects, "target") = &player;
  w.Start();

  // Checked before the first step, so the texture and the size must come from the start and not
  // from a frame.
  const engine::render::GlobalParam* rt = CurrentModel()->Global("_GlobalEffectRT");
  ASSERT_NE(rt, nullptr);
  EXPECT_EQ(rt->kind, ParamKind::Texture);
  EXPECT_EQ(rt->texture.name, "GrassEffectRT");
  // The fallback of -1 cannot be mistaken for a camera size, so an unpublished value fails the
  // check.
  EXPECT_EQ(CurrentModel()->GlobalFloat("_OrthographicCamSize", -1), 12.0f);

  w.Step();
  EXPECT_TRUE(cameraObject.Position().ExactlyEquals({3, 15, -4}));
  const engine::render::GlobalParam* pos = CurrentModel()->Global("_Position");
  ASSERT_NE(pos, nullptr);
  // The published position is that of the camera after its move: x and z from the target, its own
  // height, and 0 as the fourth number.
  EXPECT_EQ(pos->v, host::Vec4(3, 15, -4, 0));

  player.SetPosition({-7, 40, 2});
  // The size changes together with the player's position. The position must follow, while the
  // published size stays at 12.
  camera.orthographicSize = 30;
  w.Step();
  EXPECT_TRUE(cameraObject.Position().ExactlyEquals({-7, 15, 2})) << "keeps its own height";
  EXPECT_EQ(CurrentModel()->Global("_Position")->v, host::Vec4(-7, 15, 2, 0));
  EXPECT_EQ(CurrentModel()->GlobalFloat("_OrthographicCamSize", -1), 12.0f) << "published once";
}

// Puts the mover and a recording body on one ball, with a camera turned away from the world axes.
// The tests set the input axes, step the world and read the velocity that the body received.
class Mover : public ::testing::Test {
 protected:
  void SetUp() override {
    host::SceneObject& cameraObject = w.Create("MainCamera");
    camera = &w.Add<engine::render::Camera>(cameraObject);
    // With the camera turned by 90 degrees, moving along the world axes gives a different result
    // from moving relative to the camera, so the two cannot be confused.
    cameraObject.SetRotation(host::Quat::Euler(0, 90, 0));  // looking along +x
    host::SceneObject& ball = w.Create("Ball");
    body = &w.Add<VelocityBody>(ball);
    mover = &w.Add<game::MoveInteractor>(ball);
    // The speed is set before the start, and every moving case below is expected to reach exactly
    // this 4.
    w.Field<float>(*mover, "moveSpeed") = 4;
    w.Start();
  }
  // Sets the axes that the mover reads in the next step. They keep their values until they are set
  // again.
  void Input(float horizontal, float vertical) {
    w.engine().Input().axes["Horizontal"] = horizontal;
    w.engine().Input().axes["Vertical"] = vertical;
  }

  TestWorld w;
  engine::render::Camera* camera = nullptr;
  VelocityBody* body = nullptr;
  game::MoveInteractor* mover = nullptr;
};

TEST_F(Mover, AnyTiltMovesAtFullSpeedRelativeToTheCamera) {
  struct Case {
    float h, v;
    host::Vec3 velocity;
  };
  // Each part of a diagonal move: 4 / 1.414 is about 2.83, and the two parts together make a speed
  // of 4 again. The small tilt of 0.2 on both axes must reach this too, since just its direction
  // counts.
  const float d = 4.0f / std::sqrt(2.0f);
  const Case cases[] = {
      {0, 1, {4, 0, 0}},      // forward is the camera's +x
      {0, 0.5f, {4, 0, 0}},   // half a tilt moves as fast as a full one
      {1, 0, {0, 0, -4}},     // right of a camera looking along +x is -z
      {0.2f, 0.2f, {d, 0, -d}},
      {0, -1, {-4, 0, 0}},
  };
  for (const Case& c : cases) {
    Input(c.h, c.v);
    w.Step(0.02f);  // the direction is read in the frame, used in the next physics step
    w.Step(0.02f);
    EXPECT_NEAR(body->velocity.x, c.velocity.x, 1e-5f) << c.h << "," << c.v;
    EXPECT_NEAR(body->velocity.y, 0.0f, 1e-6f) << c.h << "," << c.v;
    EXPECT_NEAR(body->velocity.z, c.velocity.z, 1e-5f) << c.h << "," << c.v;
    EXPECT_EQ(mover->horizontal, c.h);
    EXPECT_EQ(mover->vertical, c.v);
  }
  // Without input the direction has zero length. The velocity must come out as exactly zero, so
  // normalising must not divide by that length.
  Input(0, 0);
  w.Step(0.02f);
  w.Step(0.02f);
  EXPECT_TRUE(body->velocity.ExactlyEquals({0, 0, 0})) << "no input stops the body";
}

TEST_F(Mover, ATiltedCameraShortensForwardButNotSideways) {
  // Replaces the turn made in SetUp, so the camera now looks along +z and down by 60 degrees. The
  // level part of its forward direction is cos 60 = 0.5, and it is not stretched back to full
  // length once the height is removed. The sideways direction is already level and keeps its
  // length of 1.
  camera->Object().SetRotation(host::Quat::Euler(60, 0, 0));
  Input(0, 1);
  w.Step(0.02f);
  EXPECT_NEAR(mover->moveDirection.z, 0.5f, 1e-5f);
  EXPECT_EQ(mover->moveDirection.y, 0.0f);
  Input(1, 0);
  w.Step(0.02f);
  EXPECT_NEAR(mover->moveDirection.x, 1.0f, 1e-5f);
  EXPECT_EQ(mover->moveDirection.y, 0.0f);
}

TEST_F(Mover, VerticalSpeedIsZeroedAtEveryPhysicsStep) {
  Input(0, 0);
  w.Step(0.02f);
  // Written straight into the field and not through SetVelocity, so it does not raise the number
  // of sets.
  body->velocity = {0, -30, 0};  // as gravity would leave it
  const int before = body->sets;
  w.Step(0.1f);                  // several physics steps
  // The growing count shows that the mover set the velocity again, so the fall was not stopped by
  // something else.
  EXPECT_GT(body->sets, before);
  EXPECT_TRUE(body->velocity.ExactlyEquals({0, 0, 0}));
}

TEST(GrassPainter, CarriesItsDataWithThePaintersDefaults) {
  // Made on its own, without a scene or a start, so each value below is the one the class itself
  // gives.
  game::GeometryGrassPainter p;
  EXPECT_TRUE(p.mesh.Empty());
  EXPECT_FALSE(p.filter.IsSet());
  EXPECT_EQ(p.AdjustedColor, (host::Color{0, 0, 0, 0}));
  EXPECT_EQ(p.grassLimit, 50000);
  EXPECT_TRUE(p.lastPosition.ExactlyEquals({0, 0, 0}));
  EXPECT_EQ(p.toolbarInt, 0);
  EXPECT_TRUE(p.positions.empty());
  EXPECT_TRUE(p.colors.empty());
  EXPECT_TRUE(p.indicies.empty());
  EXPECT_TRUE(p.normals.empty());
  EXPECT_TRUE(p.length.empty());
  EXPECT_FALSE(p.painting);
  EXPECT_FALSE(p.removing);
  EXPECT_FALSE(p.editing);
  EXPECT_EQ(p.i, 0);
  EXPECT_EQ(p.sizeWidth, 1.0f);
  EXPECT_EQ(p.sizeLength, 1.0f);
  EXPECT_EQ(p.density, 1.0f);
  EXPECT_EQ(p.normalLimit, 1.0f);
  EXPECT_EQ(p.rangeR, 0.0f);
  EXPECT_EQ(p.rangeG, 0.0f);
  EXPECT_EQ(p.rangeB, 0.0f);
  EXPECT_EQ(p.hitMask, 1);
  EXPECT_EQ(p.paintMask, 1);
  EXPECT_EQ(p.brushSize, 0.0f);
  EXPECT_TRUE(p.mousePos.ExactlyEquals({0, 0, 0}));
  EXPECT_TRUE(p.hitPosGizmo.ExactlyEquals({0, 0, 0}));
  EXPECT_TRUE(p.hitPos.ExactlyEquals({0, 0, 0}));
  EXPECT_TRUE(p.hitNormal.ExactlyEquals({0, 0, 0}));
  EXPECT_TRUE(p.indi.empty());
}

TEST(GrassPainter, PaintedDataStaysButToolStateStartsAtItsDefaults) {
  TestWorld w;
  auto& p = w.Add<game::GeometryGrassPainter>(w.Create("Painter"));
  // Two kinds of fields are filled before the start: the positions and the limit belong to the
  // painted data, and the last three are working state of the tool.
  w.Field<std::vector<host::Vec3>>(p, "positions") = {{1, 2, 3}};
  w.Field<int>(p, "grassLimit") = 10;
  w.Field<host::Vec3>(p, "hitPos") = {5, 5, 5};
  w.Field<host::Vec3>(p, "lastPosition") = {5, 5, 5};
  w.Field<std::vector<int>>(p, "indi") = {1, 2};
  w.Start();
  // The painted position and the changed limit of 10 survive the start, whereas the limit would be
  // 50000 if the defaults had been put back.
  EXPECT_EQ(p.positions.size(), 1u);
  EXPECT_EQ(p.grassLimit, 10);
  // The values given to the tool state must be gone after the start, so a scene cannot bring in a
  // half-finished brush stroke.
  EXPECT_TRUE(p.hitPos.ExactlyEquals({0, 0, 0}));
  EXPECT_TRUE(p.lastPosition.ExactlyEquals({0, 0, 0}));
  EXPECT_TRUE(p.indi.empty());
}

}  // namespace
}  // namespace fxtest
