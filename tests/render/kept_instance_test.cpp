// A renderer's instance kept from an earlier frame is drawn again only while nothing it was
// made from changed: the renderer's block of the shown list has the same stamp (no move at or
// above its object, no renderer joining), the renderer is still in its place and live, and
// its colour, shadow, spin, merge height, mesh and material are as they were.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/render/kept_instance.h"
#include "engine/render/render_model.h"
#include "engine/render/shown_renderers.h"
#include "tests/support/test_world.h"

namespace {

using engine::render::KeptFrom;
using engine::render::MeshRenderer;
using engine::render::RenderModel;

constexpr float kNoMerge = -1.0e9f;

struct KeptInstanceFixture : ::testing::Test {
  TestWorld world;
  RenderModel& model() { return *world.engine().Find<RenderModel>(); }
};

// What the renderer keeps for one entry, and whether it may draw from it now, as the
// renderer decides: the block's stamp, the entry's place and life, then the kept values.
struct Kept {
  size_t slot = 0;
  uint64_t stamp = 0;
  KeptFrom from;
  std::string mesh, material;
};

float MergeOf(const MeshRenderer& r) { return r.PropertyOr("_MergeY", kNoMerge); }

TEST_F(KeptInstanceFixture, AKeptInstanceIsDrawnAgainOnlyWhileNothingItWasMadeFromChanged) {
  constexpr size_t kBlock = engine::render::ShownRenderers::kBlock;
  host::SceneObject& island = world.Create("Island");
  std::vector<host::SceneObject*> pieces;
  std::vector<MeshRenderer*> renderers;
  for (size_t i = 0; i < kBlock; ++i) {  // block 0
    pieces.push_back(&world.Create("Piece", &island));
    renderers.push_back(&world.Add<MeshRenderer>(*pieces.back()));
    renderers.back()->material = "ground";
  }
  host::SceneObject& other = world.Create("Other");  // block 1
  world.Add<MeshRenderer>(other);
  world.Start();

  MeshRenderer& piece = *renderers[7];
  auto keep = [&] {
    model().Renderers();
    auto& boxes = model().RendererBoxes();
    for (auto& box : boxes) box.stale = false;  // as a frame's walk leaves them
    Kept k;
    k.slot = 7;
    k.stamp = boxes[0].stamp;
    k.from = KeptFrom::Of(piece, MergeOf(piece));
    k.mesh = piece.mesh;
    k.material = piece.material;
    return k;
  };
  auto stillDrawn = [&](const Kept& k) {
    const auto& list = model().Renderers();
    const auto& boxes = model().RendererBoxes();
    return boxes[0].stamp == k.stamp && list[k.slot] == &piece && piece.IsLive() &&
           k.from.StillFor(piece, k.mesh, k.material, MergeOf(piece));
  };

  struct Case {
    const char* what;
    std::function<void()> act;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"nothing changes", [] {}, true},
      {"a renderer in another block moves", [&] { other.SetPosition({0, 0, 9}); }, true},
      {"the piece moves", [&] { pieces[7]->SetLocalPosition({1, 0, 0}); }, false},
      {"a neighbour in its block moves", [&] { pieces[3]->SetLocalPosition({0, 2, 0}); }, false},
      {"the island above it moves", [&] { island.SetPosition({4, 0, 0}); }, false},
      {"the piece is recoloured", [&] { piece.color.g = 0.25f; }, false},
      {"the piece is hidden", [&] { pieces[7]->SetActive(false); }, false},
      {"the piece is switched off", [&] { piece.SetEnabled(false); }, false},
      {"the piece gets a shadow", [&] { piece.shadow = !piece.shadow; }, false},
      {"the piece starts to spin", [&] { piece.spin = 90; }, false},
      {"the piece gets a merge height", [&] { piece.properties.push_back({"_MergeY", 0.5f}); }, false},
      {"the piece's material changes", [&] { piece.material = "lit"; }, false},
      {"the piece's mesh changes", [&] { piece.mesh = "plane"; }, false},
  };
  for (const Case& c : cases) {
    const Kept k = keep();
    ASSERT_TRUE(stillDrawn(k)) << c.what;
    c.act();
    EXPECT_EQ(stillDrawn(k), c.kept) << c.what;
    // Back as it was, for the next case.
    pieces[7]->SetActive(true);
    piece.SetEnabled(true);
    piece.spin = 0;
    piece.properties.clear();
  }
}

}  // namespace
