// The render model: which camera draws, the blend when the active camera changes, global
// shader parameters, per-renderer values, terrain heights, particle bursts and the meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/render/meshes.h"
#include "engine/render/render_model.h"
#include "tests/support/test_world.h"

namespace {

using engine::render::Camera;
using engine::render::MeshRenderer;
using engine::render::ParticleBurst;
using engine::render::RenderModel;
using engine::render::Terrain;

struct RenderFixture : ::testing::Test {
  TestWorld world;
  RenderModel& model() { return *world.engine().Find<RenderModel>(); }
};

TEST_F(RenderFixture, TheMainCameraIsTheActiveMainOneElseTheFirstActive) {
  auto& a = world.Create("EffectCam");
  auto& effect = world.Add<Camera>(a);
  effect.main = false;
  effect.orthographic = true;
  effect.targetTexture = {"effectRT"};
  auto& b = world.Create("Side");
  auto& side = world.Add<Camera>(b);
  side.main = false;
  auto& c = world.Create("Default");
  auto& normal = world.Add<Camera>(c);
  auto& d = world.Create("Dig");
  auto& dig = world.Add<Camera>(d);
  world.Start();
  struct Case {
    bool side, normal, dig;
    host::Camera* expected;
  };
  const Case cases[] = {
      {true, true, false, &normal},  // a main camera wins over an earlier plain one
      {true, false, true, &dig},
      {true, false, false, &side},   // no main camera: the first active one
      {false, false, false, nullptr},  // a render-target camera is never the player's view
  };
  for (const Case& k : cases) {
    b.SetActive(k.side);
    c.SetActive(k.normal);
    d.SetActive(k.dig);
    EXPECT_EQ(host::render::MainCamera(), k.expected);
  }
  b.SetActive(true);
  c.SetActive(true);
  normal.SetEnabled(false);  // a switched-off camera draws nothing
  EXPECT_EQ(host::render::MainCamera(), &side);
}

TEST_F(RenderFixture, SwitchingTheActiveCameraBlendsBriefly) {
  auto& rig = world.Create("Rig");
  auto& normalObj = world.Create("Default", &rig);
  normalObj.SetLocalPosition({0, 10, -10});
  world.Add<Camera>(normalObj);
  auto& digObj = world.Create("Dig", &rig);
  digObj.SetLocalPosition({0, 4, -6});
  world.Add<Camera>(digObj).fieldOfView = 40;
  digObj.SetActive(false);
  world.Start();
  world.Step();
  // The first camera is taken as it is.
  EXPECT_EQ(model().View().position, host::Vec3(0, 10, -10));
  EXPECT_FALSE(model().Blending());

  normalObj.SetActive(false);
  digObj.SetActive(true);
  world.Step(0.1f);
  const host::Vec3 mid = model().View().position;
  EXPECT_TRUE(model().Blending());
  EXPECT_GT(mid.y, 4.0f);
  EXPECT_LT(mid.y, 10.0f);
  EXPECT_GT(model().View().fieldOfView, 40.0f);
  // The blend ends on the new camera, following it as it moves.
  rig.SetPosition({5, 0, 0});
  world.Step(0.1f, 5);
  EXPECT_FALSE(model().Blending());
  EXPECT_EQ(model().View().position, host::Vec3(5, 4, -6));
  EXPECT_EQ(model().View().fieldOfView, 40.0f);
  // With no active camera the last view stays.
  digObj.SetActive(false);
  world.Step();
  EXPECT_EQ(model().View().position, host::Vec3(5, 4, -6));
}

TEST_F(RenderFixture, GlobalParametersAreStoredByKindAndName) {
  world.Start();
  host::shader::SetGlobalFloat("_PositionArray", 3);
  host::shader::SetGlobalVector("_Position", {1, 2, 3, 0});
  host::Vec4 array[100];
  array[2] = {7, 8, 9, 0};
  host::shader::SetGlobalVectorArray("_Positions", array, 100);
  host::shader::SetGlobalTexture("_GlobalEffectRT", {"grassRT"});
  EXPECT_EQ(model().GlobalFloat("_PositionArray"), 3.0f);
  ASSERT_NE(model().Global("_Position"), nullptr);
  EXPECT_EQ(model().Global("_Position")->v, host::Vec4(1, 2, 3, 0));
  const auto* positions = model().Global("_Positions");
  ASSERT_NE(positions, nullptr);
  ASSERT_EQ(positions->array.size(), 100u);
  EXPECT_EQ(positions->array[2], host::Vec4(7, 8, 9, 0));
  EXPECT_EQ(model().Global("_GlobalEffectRT")->texture.name, "grassRT");
  EXPECT_EQ(model().Target("grassRT").name, "grassRT");  // the handle exists
  EXPECT_EQ(model().Targets().size(), 1u);
  EXPECT_EQ(model().Global("_Missing"), nullptr);
  EXPECT_EQ(model().GlobalFloat("_Position", -1), -1.0f);  // not a float
}

TEST_F(RenderFixture, AVectorArrayKeepsTheLengthItWasFirstGiven) {
  world.Start();
  host::Vec4 first[4] = {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0}};
  host::shader::SetGlobalVectorArray("_A", first, 4);
  host::Vec4 longer[6] = {{9, 0, 0, 0}, {9, 0, 0, 0}, {9, 0, 0, 0}, {9, 0, 0, 0}, {9, 0, 0, 0}, {9, 0, 0, 0}};
  host::shader::SetGlobalVectorArray("_A", longer, 6);
  EXPECT_EQ(model().Global("_A")->array.size(), 4u);
  host::Vec4 shorter[1] = {{5, 0, 0, 0}};
  host::shader::SetGlobalVectorArray("_A", shorter, 1);
  const auto& a = model().Global("_A")->array;
  EXPECT_EQ(a[0].x, 5.0f);
  EXPECT_EQ(a[1].x, 9.0f);
  host::shader::SetGlobalVectorArray("_A", nullptr, 3);  // nothing to copy: unchanged
  EXPECT_EQ(model().Global("_A")->array[0].x, 5.0f);
}

TEST_F(RenderFixture, APropertyBlockRoundTripKeepsOtherValues) {
  auto& r = world.Add<MeshRenderer>(world.Create("Piece"));
  world.Start();
  host::MaterialPropertyBlock block;
  block.SetFloat("_Tint", 0.5f);
  r.SetPropertyBlock(block);
  // What a merge effect does each frame: read, set its value, give back.
  for (float y : {1.85f, 1.6f, 1.6f}) {
    r.GetPropertyBlock(block);
    block.SetFloat("_MergeY", y);
    r.SetPropertyBlock(block);
  }
  float v = 0;
  r.GetPropertyBlock(block);
  ASSERT_TRUE(block.GetFloat("_MergeY", v));
  EXPECT_EQ(v, 1.6f);
  ASSERT_TRUE(block.GetFloat("_Tint", v));
  EXPECT_EQ(v, 0.5f);
  EXPECT_EQ(r.properties.size(), 2u);
  EXPECT_EQ(r.PropertyOr("_MergeY", 0), 1.6f);
  EXPECT_EQ(r.PropertyOr("_Nope", -3), -3.0f);
  // An empty block clears the renderer's values.
  block.Clear();
  r.SetPropertyBlock(block);
  EXPECT_TRUE(r.properties.empty());
}

TEST_F(RenderFixture, TerrainHeightsAreSampledFromItsBase) {
  auto& o = world.Create("Terrain");
  o.SetPosition({10, 5, 20});
  auto& t = world.Add<Terrain>(o);
  t.size = {4, 10, 2};
  t.resolution = 3;
  t.heights = {0, 0.5f, 1,  //
               0, 0.5f, 1,  //
               1, 1, 1};
  world.Start();
  ASSERT_TRUE(host::terrain::HasActive());
  struct Case {
    host::Vec3 at;
    float height;
  };
  const Case cases[] = {
      {{10, 0, 20}, 0},      // first corner
      {{12, 0, 20}, 5},      // half way along x
      {{14, 99, 20}, 10},    // far corner on x; the point's own height does not matter
      {{11, 0, 20.5f}, 2.5f},
      {{10, 0, 22}, 10},     // far edge on z
      {{10, 0, 21.5f}, 5},   // between the last two rows
      {{-50, 0, -50}, 0},    // outside: clamped to the edge
      {{99, 0, 20}, 10},
  };
  for (const Case& c : cases) EXPECT_NEAR(host::terrain::SampleHeight(c.at), c.height, 1e-4) << c.at.x << "," << c.at.z;
  o.SetActive(false);
  EXPECT_FALSE(host::terrain::HasActive());
  EXPECT_EQ(host::terrain::SampleHeight({12, 0, 20}), 0.0f);
  // A grid that does not match its resolution samples as flat rather than reading past it.
  o.SetActive(true);
  t.heights.resize(4);
  EXPECT_EQ(host::terrain::SampleHeight({12, 0, 20}), 0.0f);
}

TEST_F(RenderFixture, AParticleBurstFliesOutFallsAndFades) {
  auto& o = world.Create("DigEffect");
  o.SetPosition({0, 1, 0});
  auto& burst = world.Add<ParticleBurst>(o);
  burst.duration = 0.6f;
  world.Start();
  host::Vec3 p;
  float size = 0;
  ASSERT_TRUE(burst.Particle(0, p, size));
  EXPECT_EQ(p, host::Vec3(0, 1, 0));  // all start at the object
  world.Step(0.1f);
  int spread = 0;
  for (int i = 0; i < burst.count; ++i) {
    ASSERT_TRUE(burst.Particle(i, p, size));
    EXPECT_GT(p.y, 1.0f);  // thrown upward at first
    EXPECT_GT(size, 0.0f);
    spread += (p - host::Vec3(0, 1, 0)).Magnitude() > 0.2f;
  }
  EXPECT_EQ(spread, burst.count);
  EXPECT_FALSE(burst.Particle(burst.count, p, size));
  EXPECT_FALSE(burst.Particle(-1, p, size));
  world.Step(0.1f, 6);
  EXPECT_FALSE(burst.Particle(0, p, size));  // over
  // Shown again, it plays again.
  o.SetActive(false);
  o.SetActive(true);
  EXPECT_EQ(burst.age, 0.0f);
  EXPECT_TRUE(burst.Particle(0, p, size));
  // A burst with no time or no pieces shows nothing (and divides by nothing).
  burst.duration = 0;
  EXPECT_FALSE(burst.Particle(0, p, size));
  burst.duration = 0.6f;
  burst.count = 0;
  EXPECT_FALSE(burst.Particle(0, p, size));
}

// The list the renderer walks holds the renderers of objects active in the scene, always in
// the order they were added, however often they are hidden, shown and removed.
TEST_F(RenderFixture, TheShownRenderersKeepTheOrderOfAdditionThroughHidingShowingAndRemoval) {
  constexpr int kCount = 300;  // enough removals for the holes to be closed
  std::vector<host::SceneObject*> objects;
  std::vector<MeshRenderer*> renderers;
  host::SceneObject& hiddenGroup = world.Create("Hidden");
  hiddenGroup.SetActive(false);
  for (int i = 0; i < kCount; ++i) {
    host::SceneObject& o = world.Create("R" + std::to_string(i), i % 10 == 3 ? &hiddenGroup : nullptr);
    objects.push_back(&o);
    renderers.push_back(&world.Add<MeshRenderer>(o));
  }
  world.Start();
  std::vector<bool> gone(kCount, false);
  auto expectShown = [&](const char* when) {
    std::vector<MeshRenderer*> expected, walked;
    for (int i = 0; i < kCount; ++i)
      if (!gone[static_cast<size_t>(i)] && objects[static_cast<size_t>(i)]->ActiveInScene())
        expected.push_back(renderers[static_cast<size_t>(i)]);
    for (MeshRenderer* r : model().Renderers())
      if (r) walked.push_back(r);
    EXPECT_EQ(walked, expected) << when;
  };
  expectShown("at the start");
  for (int i = 0; i < kCount; i += 7) objects[static_cast<size_t>(i)]->SetActive(false);
  expectShown("some hidden");
  for (int i = kCount - 1; i >= 0; i -= 14) objects[static_cast<size_t>(i)]->SetActive(true);
  hiddenGroup.SetActive(true);
  expectShown("some shown again, late ones first, and a whole group");
  for (int i = 0; i < kCount; i += 2) {
    if (gone[static_cast<size_t>(i)]) continue;
    world.scene().DestroyImmediate(*objects[static_cast<size_t>(i)]);
    gone[static_cast<size_t>(i)] = true;
  }
  expectShown("half removed");
  for (int i = 0; i < kCount; ++i)
    if (!gone[static_cast<size_t>(i)]) objects[static_cast<size_t>(i)]->SetActive(true);
  host::SceneObject& late = world.Create("Late");
  MeshRenderer& lateRenderer = world.Add<MeshRenderer>(late);
  std::vector<MeshRenderer*> walked;
  for (MeshRenderer* r : model().Renderers())
    if (r) walked.push_back(r);
  ASSERT_FALSE(walked.empty());
  EXPECT_EQ(walked.back(), &lateRenderer) << "a renderer added last is walked last";
}

// The renderer skips a block of the shown list by its box only while the box is fresh: a
// move of a renderer's object, or of any object above it, and a renderer joining the block
// make the block's box stale, and nothing else does.
TEST_F(RenderFixture, ABlockOfShownRenderersGoesStaleWhenOneOfItsRenderersMovesOrJoins) {
  constexpr size_t kBlock = engine::render::ShownRenderers::kBlock;
  host::SceneObject& island = world.Create("Island");
  std::vector<host::SceneObject*> pieces;
  for (size_t i = 0; i < 2 * kBlock; ++i) {  // blocks 0 and 1
    pieces.push_back(&world.Create("Piece", &island));
    world.Add<MeshRenderer>(*pieces.back());
  }
  host::SceneObject& alone = world.Create("Alone");  // block 2
  world.Add<MeshRenderer>(alone);
  host::SceneObject& hidden = world.Create("Hidden");
  hidden.SetActive(false);
  world.Add<MeshRenderer>(hidden);
  world.Start();

  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<bool> stale;
  };
  const std::vector<Case> cases = {
      {"a piece moves", [&] { pieces[5]->SetLocalPosition({1, 0, 0}); }, {true, false, false}},
      {"a piece turns", [&] { pieces[kBlock + 1]->SetRotation(host::Quat::Euler(0, 30, 0)); }, {false, true, false}},
      {"the island moves", [&] { island.SetPosition({4, 0, 0}); }, {true, true, false}},
      {"the island grows", [&] { island.SetLocalScale({2, 2, 2}); }, {true, true, false}},
      {"one alone moves", [&] { alone.SetPosition({0, 0, 3}); }, {false, false, true}},
      {"a hidden one moves", [&] { hidden.SetPosition({0, 0, 3}); }, {false, false, false}},
      {"a renderer joins", [&] { world.Add<MeshRenderer>(world.Create("Late")); }, {false, false, true}},
  };
  for (const Case& c : cases) {
    model().Renderers();
    for (auto& box : model().RendererBoxes()) box.stale = false;  // as a frame's walk leaves them
    c.act();
    model().Renderers();
    std::vector<bool> stale;
    for (const auto& box : model().RendererBoxes()) stale.push_back(box.stale);
    EXPECT_EQ(stale, c.stale) << c.what;
  }
}

TEST(RenderMatrices, APointAheadProjectsToTheCentreAndRightToTheRight) {
  engine::render::CameraView v;
  v.position = {0, 0, 0};
  v.rotation = host::Quat::Identity();  // looking along +z
  for (bool ortho : {false, true}) {
    v.orthographic = ortho;
    const auto m = engine::render::MatricesOf(v, 16.0f / 9.0f);
    auto clip = [&](host::Vec3 p, float out[4]) {
      for (int r = 0; r < 4; ++r) out[r] = m.viewProj[r] * p.x + m.viewProj[4 + r] * p.y + m.viewProj[8 + r] * p.z + m.viewProj[12 + r];
    };
    float c[4];
    clip({0, 0, 10}, c);
    EXPECT_NEAR(c[0] / c[3], 0, 1e-5);
    EXPECT_NEAR(c[1] / c[3], 0, 1e-5);
    EXPECT_GT(c[2] / c[3], -1);
    EXPECT_LT(c[2] / c[3], 1);
    clip({1, 0, 10}, c);
    EXPECT_GT(c[0] / c[3], 0) << "world +x is on the right";
    clip({0, 1, 10}, c);
    EXPECT_GT(c[1] / c[3], 0) << "world +y is up";
    if (!ortho) {
      clip({0, 0, -10}, c);
      EXPECT_LT(c[3], 0) << "behind the camera";
    }
  }
}

// The driver shades each vertex an index names once per instance: a vertex that two triangles
// meet at to the bit is stored once, so a box is its 24 face corners, not 36.
TEST(RenderMeshes, TrianglesShareTheVerticesTheyMeetAtExactly) {
  for (std::string_view name : engine::render::MeshNames()) {
    const auto& mesh = engine::render::ProceduralMesh(name);
    std::set<std::string> seen;
    for (const auto& v : mesh.vertices)
      EXPECT_TRUE(seen.insert(std::string(reinterpret_cast<const char*>(&v), sizeof v)).second)
          << name << " stores a vertex twice";
  }
  const auto& box = engine::render::ProceduralMesh("box");
  EXPECT_EQ(box.vertices.size(), 24u);
  EXPECT_EQ(box.indices.size(), 36u);
}

TEST(RenderMeshes, EveryMeshIsWellFormedAndFacesOutward) {
  for (std::string_view name : engine::render::MeshNames()) {
    const auto& mesh = engine::render::ProceduralMesh(name);
    ASSERT_FALSE(mesh.vertices.empty()) << name;
    ASSERT_EQ(mesh.indices.size() % 3, 0u) << name;
    int agree = 0, disagree = 0;
    for (size_t i = 0; i < mesh.indices.size(); i += 3) {
      ASSERT_LT(mesh.indices[i], mesh.vertices.size()) << name;
      ASSERT_LT(mesh.indices[i + 1], mesh.vertices.size()) << name;
      ASSERT_LT(mesh.indices[i + 2], mesh.vertices.size()) << name;
      const auto& a = mesh.vertices[mesh.indices[i]];
      const auto& b = mesh.vertices[mesh.indices[i + 1]];
      const auto& c = mesh.vertices[mesh.indices[i + 2]];
      const host::Vec3 pa{a.position[0], a.position[1], a.position[2]};
      const host::Vec3 pb{b.position[0], b.position[1], b.position[2]};
      const host::Vec3 pc{c.position[0], c.position[1], c.position[2]};
      const host::Vec3 face = host::Cross(pb - pa, pc - pa);
      if (face.SqrMagnitude() < 1e-12f) continue;  // degenerate slivers at poles
      const host::Vec3 n{a.normal[0] + b.normal[0] + c.normal[0], a.normal[1] + b.normal[1] + c.normal[1],
                         a.normal[2] + b.normal[2] + c.normal[2]};
      (host::Dot(face, n) > 0 ? agree : disagree)++;
    }
    // Grass blades are two-sided: each blade is there once each way.
    if (name == "grass" || name == "grass_patch") EXPECT_EQ(agree, disagree) << name;
    else EXPECT_EQ(disagree, 0) << name << " has triangles wound against their normals";
  }
  // Unknown names draw as the box.
  EXPECT_EQ(&engine::render::ProceduralMesh("no such mesh"), &engine::render::ProceduralMesh("box"));
  const auto& box = engine::render::ProceduralMesh("box");
  EXPECT_EQ(box.boundsMin, host::Vec3(-0.5f, -0.5f, -0.5f));
  EXPECT_EQ(box.boundsMax, host::Vec3(0.5f, 0.5f, 0.5f));
  const auto& digger = engine::render::ProceduralMesh("digger");
  EXPECT_NEAR(digger.boundsMin.y, 0, 0.05);  // stands on its origin
  EXPECT_GT(digger.boundsMax.y, 1.4f);
}

}  // namespace
