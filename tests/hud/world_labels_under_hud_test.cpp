// World labels go under the screen's elements: a price passing behind the stone counter
// never adds its digits to the counter's.
#include <gtest/gtest.h>

#include "engine/ui/ui.h"
#include "tests/support/test_world.h"

namespace {

// Puts every world point at one screen pixel, 40 pixels per world unit.
class FixedProjector : public engine::ui::WorldProjector {
 public:
  explicit FixedProjector(float x, float y) : x_(x), y_(y) {}
  bool Project(host::Vec3, float& x, float& y, float& ppu) const override {
    x = x_;
    y = y_;
    ppu = 40;
    return true;
  }

 private:
  float x_, y_;
};

bool Overlaps(const engine::ui::UiQuad& q, const engine::ui::Rect& r) {
  return q.x0 < r.x1 && q.x1 > r.x0 && q.y0 < r.y1 && q.y1 > r.y0;
}

TEST(WorldLabelsUnderTheHud, LettersThatFallOnACounterAreLeftOutTheRestStay) {
  TestWorld world;
  auto& counter = world.Add<engine::ui::ScreenText>(world.Create("Stones"));
  counter.text = "18";
  counter.anchor = {0, 1};
  counter.position = {92, -115};
  counter.fontSize = 42;
  counter.alignment = engine::ui::TextAlign::Left;
  auto& price = world.Add<engine::ui::WorldText>(world.Create("Price"));
  price.text = "1111111";
  price.size = 1.0f;
  world.Start();
  auto* ui = world.engine().Find<engine::ui::UiSystem>();
  const engine::ui::Rect r = ui->RectOf(counter);
  // The price's middle sits on the counter's first digit; its ends reach past the counter.
  const FixedProjector projector(r.x0, (r.y0 + r.y1) * 0.5f);
  std::vector<engine::ui::UiQuad> quads;
  ui->BuildQuads(1280, 720, &projector, quads);
  int onCounter = 0, beside = 0;
  // World label quads come first; the counter's own quads are the last ones.
  std::vector<engine::ui::UiQuad> own;
  ui->BuildQuads(1280, 720, nullptr, own);
  const size_t worldQuads = quads.size() - own.size();
  ASSERT_GT(worldQuads, 0u) << "the label beside the counter is still drawn";
  for (size_t i = 0; i < worldQuads; ++i) (Overlaps(quads[i], r) ? onCounter : beside)++;
  EXPECT_EQ(onCounter, 0);
  EXPECT_GT(beside, 0);
}

}  // namespace
