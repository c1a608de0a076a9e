// The UI model: where screen elements land for a screen size, buttons that take a tap and
// call a registered operation without steering the game, and the quads the renderer draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/ui/atlas.h"
#include "engine/ui/ui.h"
#include "tests/support/test_world.h"

namespace {

using engine::ui::Button;
using engine::ui::ScreenImage;
using engine::ui::ScreenText;
using engine::ui::UiQuad;
using engine::ui::UiSystem;
using engine::ui::WorldText;

// A component with operations for buttons to call.
class TapCounter : public host::Component {
 public:
  void Hit() { ++hits; }
  // Needs an argument, which a button cannot supply; the test of broken bindings relies on that.
  void Take(int n) { hits += n; }
  // A button names its operation as text, so it can call just what is registered here, under these
  // names.
  static void Reflect(host::TypeBuilder<TapCounter>& t) {
    t.Field("hits", &TapCounter::hits).Method("Hit", &TapCounter::Hit).Method("Take", &TapCounter::Take);
  }
  int hits = 0;
};
HOST_REGISTER_COMPONENT(TapCounter)

struct UiFixture : ::testing::Test {
  TestWorld world;
  UiSystem& ui() { return *world.engine().Find<UiSystem>(); }
  // Sets the size that ScreenPosition and the button tests work with. BuildQuads is given a width
  // and height of its own, so a drawing test on another screen passes the size in both places.
  void Screen(int w, int h) {
    world.engine().Input().screenWidth = w;
    world.engine().Input().screenHeight = h;
  }
};

// anchor is a fraction of the screen with y counted from the bottom, position an offset in UI
// units, and x and y the pixels expected.
struct PlacementCase {
  int w, h;
  host::Vec2 anchor, position;
  float x, y;
};

// The offset is multiplied by the shorter screen side over 720, the anchor part is not. On 600x900
// the scale is 0.833, so x is 0.5 * 600 + 72 * 0.833 = 360 and y is 0.5 * 900 = 450. On 1080x1920
// the scale is 1.5, and y is 1920 - 60 * 1.5 = 1830.
TEST_F(UiFixture, ElementsLandAtAnchorPlusScaledOffset) {
  const PlacementCase cases[] = {
      {1280, 720, {0, 0}, {100, 50}, 100, 50},         // UI scale 1
      {1280, 720, {0, 1}, {40, -60}, 40, 660},         // top left corner
      {1080, 1920, {0, 1}, {40, -60}, 60, 1830},       // portrait phone: scale 1.5
      {1080, 1920, {0.5f, 0}, {0, 200}, 540, 300},     // bottom middle
      {1920, 1080, {1, 1}, {-100, -100}, 1770, 930},   // landscape phone: scale 1.5
      {600, 900, {0.5f, 0.5f}, {72, 0}, 360, 450},     // scale 600 / 720
  };
  auto& o = world.Create("Label");
  auto& text = world.Add<ScreenText>(o);
  auto& image = world.Add<ScreenImage>(world.Create("Picture"));
  for (const PlacementCase& c : cases) {
    Screen(c.w, c.h);
    text.anchor = image.anchor = c.anchor;
    text.position = image.position = c.position;
    // No frame runs between the changes and these reads, so the position has to be worked out from
    // the current screen size and fields on each call.
    for (host::Vec3 p : {text.ScreenPosition(), image.ScreenPosition()}) {
      EXPECT_NEAR(p.x, c.x, 1e-3) << c.w << "x" << c.h;
      EXPECT_NEAR(p.y, c.y, 1e-3) << c.w << "x" << c.h;
      EXPECT_EQ(p.z, 0.0f);
    }
  }
}

TEST_F(UiFixture, CodePlacedElementsSitOnTheExactPixelAtAnyScale) {
  // The joystick places its images at the pointer and compares positions read back.
  Screen(600, 900);
  auto& image = world.Add<ScreenImage>(world.Create("Knob"));
  image.anchor = {0.5f, 0.5f};
  image.position = {10, 10};
  // The scale here is 600 / 720, so turning this point into an anchored offset and back could
  // round it. ExactlyEquals allows no such loss.
  const host::Vec3 at{123.37f, 456.91f, 0};
  image.SetScreenPosition(at);
  EXPECT_TRUE(image.ScreenPosition().ExactlyEquals(at));
  Screen(900, 600);  // turning the phone does not move a code-placed element
  EXPECT_TRUE(image.ScreenPosition().ExactlyEquals(at));
  // Read by its registered name, so the flag must be a registered bool field and not just a
  // member.
  EXPECT_TRUE(*host::FieldPtr<bool>(image, "pixelPlaced"));
  // z is dropped: the overlay is flat.
  image.SetScreenPosition({4000, 4000, 7});
  EXPECT_TRUE(image.ScreenPosition().ExactlyEquals(host::Vec3(4000, 4000, 0)));
}

TEST_F(UiFixture, LabelsKeepTheirTextThroughTheHostInterface) {
  auto& screen = world.Add<ScreenText>(world.Create("Money"));
  auto& inWorld = world.Add<WorldText>(world.Create("Price"));
  // The casts give both pointers one type, which the braced list needs, and send the calls through
  // the interface the two labels share.
  for (host::TextLabel* label : {static_cast<host::TextLabel*>(&screen), static_cast<host::TextLabel*>(&inWorld)}) {
    label->SetText("LEVEL 12");
    EXPECT_EQ(label->Text(), "LEVEL 12");
    label->SetText("");
    EXPECT_EQ(label->Text(), "");
  }
  EXPECT_EQ(world.Field<std::string>(screen, "text"), "");
}

// --- buttons ---

struct ButtonFixture : UiFixture {
  // The button's parent: switching it off hides the button without touching the button's own
  // object.
  host::SceneObject* panel = nullptr;
  Button* button = nullptr;
  TapCounter* counter = nullptr;
  // Wires button, target and operation before the scene starts. The names matter too: the log test
  // looks for the path Panel/Upgrade.
  void SetUp() override {
    auto& manager = world.Create("Manager");
    counter = &world.Add<TapCounter>(manager);
    panel = &world.Create("Panel");
    button = &world.Add<Button>(world.Create("Upgrade", panel));
    button->anchor = {0, 0};
    button->position = {200, 100};
    button->size = {160, 80};  // covers x 120..280, y 60..140 at UI scale 1
    button->target = host::Ref<host::Component>(counter);
    button->method = "Hit";
    world.Start();
  }
  engine::InputState& input() { return world.engine().Input(); }
  // Press, move and release each get a frame of their own, so the UI sees them as separate events.
  // The pointer is up again at the end, and taps can follow one another.
  void Tap(host::Vec3 down, host::Vec3 up) {
    input().PressPointer(down);
    world.Step();
    input().MovePointer(up);
    world.Step();
    input().ReleasePointer(up);
    world.Step();
  }
};

TEST_F(ButtonFixture, ATapOnTheButtonCallsItsOperationAndDoesNotSteer) {
  input().PressPointer({200, 100, 0});
  world.Step();
  // The raw press went in through input(), while FrameInput is what the game gets for the frame;
  // the UI has taken the press out in between.
  EXPECT_FALSE(world.engine().FrameInput().wentDown);
  EXPECT_FALSE(world.engine().FrameInput().pointerDown);
  EXPECT_TRUE(button->pressed);
  EXPECT_EQ(counter->hits, 0);  // a tap fires on release
  // Ten pixels from the press both ways but still inside 120..280 by 60..140, so it counts as a
  // tap.
  input().ReleasePointer({210, 110, 0});
  world.Step();
  // The release goes to whoever got the press. A game that saw it would get a release without a
  // press.
  EXPECT_FALSE(world.engine().FrameInput().wentUp);
  EXPECT_EQ(counter->hits, 1);
  EXPECT_EQ(button->clicks, 1);
  EXPECT_FALSE(button->pressed);
  // The next press elsewhere is the game's again.
  input().PressPointer({900, 500, 0});
  world.Step();
  EXPECT_TRUE(world.engine().FrameInput().wentDown);
  EXPECT_TRUE(world.engine().FrameInput().pointerDown);
  input().ReleasePointer({900, 500, 0});
  world.Step();
  EXPECT_TRUE(world.engine().FrameInput().wentUp);
  EXPECT_EQ(counter->hits, 1);
}

TEST_F(ButtonFixture, PressesThatDoNotMakeATap) {
  // gameSeesPress says who owns the press. In the first case x 119 is one pixel left of the
  // button's edge at 120, so the game gets it. When the release lands off the button, the button
  // has already taken the press, and the game sees neither half.
  struct Case {
    const char* what;
    host::Vec3 down, up;
    bool panelActive, interactable;
    bool gameSeesPress;
  };
  const Case cases[] = {
      {"press beside the button", {119, 100, 0}, {119, 100, 0}, true, true, true},
      {"press on it, release off it", {200, 100, 0}, {400, 100, 0}, true, true, false},
      {"button hidden", {200, 100, 0}, {200, 100, 0}, false, true, true},
      {"button not interactable", {200, 100, 0}, {200, 100, 0}, true, false, true},
  };
  for (const Case& c : cases) {
    // Both switches are set on every pass because the cases share one button, and a value left
    // from the case before would change the result.
    panel->SetActive(c.panelActive);
    button->interactable = c.interactable;
    input().PressPointer(c.down);
    world.Step();
    EXPECT_EQ(world.engine().FrameInput().wentDown, c.gameSeesPress) << c.what;
    input().ReleasePointer(c.up);
    world.Step();
    EXPECT_EQ(world.engine().FrameInput().wentUp, c.gameSeesPress) << c.what;
    EXPECT_EQ(counter->hits, 0) << c.what;
    EXPECT_FALSE(button->pressed) << c.what;
  }
}

TEST_F(ButtonFixture, AButtonHiddenWhileHeldDoesNotFire) {
  input().PressPointer({200, 100, 0});
  world.Step();
  // Hidden for a whole frame while the pointer is still down, so the release finds a press whose
  // button is gone.
  panel->SetActive(false);
  world.Step();
  input().ReleasePointer({200, 100, 0});
  world.Step();
  EXPECT_EQ(counter->hits, 0);
  EXPECT_FALSE(world.engine().FrameInput().wentUp);  // the press was never the game's
}

TEST_F(ButtonFixture, AButtonWithoutASizeTakesItsImagesRectangle) {
  button->size = {0, 0};
  auto& image = world.Add<ScreenImage>(button->Object());
  // The image covers 550..650 by 250..350. The first tap hits the button's own position, which no
  // longer counts once its size is zero; the second lies inside the image only.
  image.position = {600, 300};
  image.size = {100, 100};
  Tap({200, 100, 0}, {200, 100, 0});
  EXPECT_EQ(counter->hits, 0);
  Tap({640, 340, 0}, {640, 340, 0});
  EXPECT_EQ(counter->hits, 1);
}

TEST_F(ButtonFixture, BrokenBindingsAreReportedNotCalled) {
  // Each case breaks one link of the binding: the target, the operation's name, or its argument
  // list. logged is the part of the message that tells them apart.
  struct Case {
    const char* what;
    bool target;
    const char* method;
    const char* logged;
  };
  const Case cases[] = {
      {"no target", false, "Hit", "has no target"},
      {"no such operation", true, "Explode", "no operation \"Explode\""},
      {"operation needs arguments", true, "Take", "needs arguments"},
  };
  for (const Case& c : cases) {
    button->target = c.target ? host::Ref<host::Component>(counter) : host::Ref<host::Component>();
    button->method = c.method;
    // Counted before the tap, so a line logged by an earlier case cannot pass for this one's.
    const size_t before = world.LogLines().size();
    Tap({200, 100, 0}, {200, 100, 0});
    EXPECT_EQ(counter->hits, 0) << c.what;
    ASSERT_GT(world.LogLines().size(), before) << c.what;
    EXPECT_NE(world.LogLines().back().find(c.logged), std::string::npos) << world.LogLines().back();
    EXPECT_NE(world.LogLines().back().find("Panel/Upgrade"), std::string::npos) << world.LogLines().back();
  }
}

TEST_F(ButtonFixture, ClickFromToolsCallsTheOperationOnlyWhenLive) {
  // Click reports whether it called the operation, and it needs neither a pointer nor a frame.
  EXPECT_TRUE(ui().Click(*button));
  EXPECT_EQ(counter->hits, 1);
  // Through the registry, as a digsim script calls it.
  const host::MethodDesc* click = button->Type().FindMethod("Click");
  ASSERT_NE(click, nullptr);
  // The button itself is the object and the argument list is empty. This path raises hits and
  // clicks just as ui().Click does.
  click->invoke(button, {});
  EXPECT_EQ(counter->hits, 2);
  EXPECT_EQ(button->clicks, 2);
  // The button's own object stays active, so the refusal has to come from its parent's state.
  panel->SetActive(false);
  EXPECT_FALSE(ui().Click(*button));
  click->invoke(button, {});
  EXPECT_EQ(counter->hits, 2);
}

TEST_F(ButtonFixture, TheTopmostOfOverlappingButtonsTakesThePress) {
  auto& second = world.Add<Button>(world.Create("Over"));
  // Covers 175..225 by 75..125, wholly inside the first button. Neither sets a sort order, so the
  // one created later lies on top, and exactly one of the two may fire.
  second.position = {200, 100};
  second.size = {50, 50};
  auto& other = world.Add<TapCounter>(world.Create("Other"));
  second.target = host::Ref<host::Component>(&other);
  second.method = "Hit";
  Tap({200, 100, 0}, {200, 100, 0});
  EXPECT_EQ(other.hits, 1);
  EXPECT_EQ(counter->hits, 0);
}

// --- what gets drawn ---

struct Bounds {
  // Starts inside out so that the first quad sets all four sides. With no quads it stays that way,
  // with x1 below x0, which a check for positive width catches.
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
};
// Takes the quads from `from` up to but not including `to`, cut off at the end of the list.
// Elements are appended in drawing order, so a range picks out one of them.
Bounds BoundsOf(const std::vector<UiQuad>& quads, size_t from = 0, size_t to = SIZE_MAX) {
  Bounds b;
  for (size_t i = from; i < std::min(to, quads.size()); ++i) {
    b.x0 = std::min(b.x0, quads[i].x0);
    b.y0 = std::min(b.y0, quads[i].y0);
    b.x1 = std::max(b.x1, quads[i].x1);
    b.y1 = std::max(b.y1, quads[i].y1);
  }
  return b;
}

TEST(UiAtlas, HasTheFontAndEveryPicture) {
  const auto& atlas = engine::ui::Atlas::Get();
  ASSERT_TRUE(atlas.HasFont()) << atlas.FontError();
  EXPECT_GT(atlas.MeasureWidth("0", 36), 5.0f);
  // Two equal digits are exactly twice as wide as one, and doubling the size doubles the width;
  // layout may add no spacing or rounding of its own.
  EXPECT_NEAR(atlas.MeasureWidth("00", 36), 2 * atlas.MeasureWidth("0", 36), 1e-3);
  EXPECT_NEAR(atlas.MeasureWidth("LEVEL 1", 72), 2 * atlas.MeasureWidth("LEVEL 1", 36), 1e-3);
  for (const char* name : {"white", "panel", "button", "circle", "ring", "knob", "coin_icon", "stone_icon", "shovel_0",
                           "shovel_1", "shovel_2", "shovel_3", "shovel_back_0", "shovel_back_1", "shovel_back_2",
                           "shovel_back_3"}) {
    const engine::ui::Sprite* s = atlas.FindSprite(name);
    ASSERT_NE(s, nullptr) << name;
    // The picture is not empty, and its cell's border is clear so stretching shows no seams
    // from a neighbour (white is a solid fill by design).
    uint8_t most = 0, edge = 0;
    for (int y = 0; y < s->rect.h; ++y)
      for (int x = 0; x < s->rect.w; ++x) {
        // Pixels are four bytes each in rows of kSize, with alpha last: the pixel index times 4,
        // plus 3.
        const uint8_t a = atlas.Pixels()[(static_cast<size_t>(s->rect.y + y) * engine::ui::Atlas::kSize + s->rect.x + x) * 4 + 3];
        most = std::max(most, a);
        if (x == 0 || y == 0 || x == s->rect.w - 1 || y == s->rect.h - 1) edge = std::max(edge, a);
      }
    EXPECT_GT(most, 200) << name;
    if (std::string_view(name) != "white") {
      EXPECT_LT(edge, 40) << name;
    }
  }
  // The shovel pictures differ from band to band.
  const auto* a = atlas.FindSprite("shovel_0");
  const auto* b = atlas.FindSprite("shovel_3");
  // The same offsets are read in both sprites, so they are compared position by position. All four
  // bytes count, and both loops stop at the first difference.
  bool differ = false;
  for (int y = 0; y < a->rect.h && !differ; ++y)
    for (int x = 0; x < a->rect.w && !differ; ++x)
      differ = std::memcmp(&atlas.Pixels()[(static_cast<size_t>(a->rect.y + y) * engine::ui::Atlas::kSize + a->rect.x + x) * 4],
                           &atlas.Pixels()[(static_cast<size_t>(b->rect.y + y) * engine::ui::Atlas::kSize + b->rect.x + x) * 4], 4) != 0;
  EXPECT_TRUE(differ);
}

TEST_F(UiFixture, TextIsDrawnInsideItsRectangleAndHiddenWithItsObject) {
  auto& o = world.Create("Money");
  auto& text = world.Add<ScreenText>(o);
  text.text = "12345";
  text.anchor = {0, 1};
  text.position = {40, -50};
  text.alignment = engine::ui::TextAlign::Left;
  // Without an outline each character is a single quad, which is why five characters must give
  // exactly five.
  text.outline = false;
  text.fontSize = 40;
  world.Start();
  Screen(1080, 1920);  // scale 1.5: 60 px tall glyph lines
  std::vector<UiQuad> quads;
  ui().BuildQuads(1080, 1920, nullptr, quads);
  ASSERT_EQ(quads.size(), 5u);
  const Bounds b = BoundsOf(quads);
  // The rectangle comes from layout and the bounds from the quads; the checks allow a glyph one
  // pixel over each side.
  const engine::ui::Rect r = ui().RectOf(text);
  EXPECT_GE(b.x0, r.x0 - 1);
  EXPECT_LE(b.x1, r.x1 + 1);
  EXPECT_GE(b.y0, r.y0 - 1);
  EXPECT_LE(b.y1, r.y1 + 1);
  // Left-aligned, so the left edge is the point itself: 40 * 1.5 = 60. The height is the font size
  // times the scale, 40 * 1.5 = 60.
  EXPECT_NEAR(r.x0, 60, 1e-3);
  EXPECT_NEAR(r.y1 - r.y0, 60, 1e-3);
  // The glyphs read left to right.
  for (size_t i = 1; i < quads.size(); ++i) EXPECT_GT(quads[i].x0, quads[i - 1].x0);

  o.SetActive(false);
  quads.clear();
  ui().BuildQuads(1080, 1920, nullptr, quads);
  EXPECT_TRUE(quads.empty());
  o.SetActive(true);
  // The object is visible again, so an empty list now is down to the disabled component alone.
  text.SetEnabled(false);
  ui().BuildQuads(1080, 1920, nullptr, quads);
  EXPECT_TRUE(quads.empty());
}

TEST_F(UiFixture, AlignmentPutsTheTextOnTheRightSideOfItsPoint) {
  auto& text = world.Add<ScreenText>(world.Create("Cost"));
  text.text = "347";
  text.position = {500, 300};
  text.outline = false;
  world.Start();
  // Where the point lies across the text: 0 its left edge, 1 its right edge.
  for (auto [align, at] : {std::pair{engine::ui::TextAlign::Left, 0.0f}, std::pair{engine::ui::TextAlign::Center, 0.5f},
                           std::pair{engine::ui::TextAlign::Right, 1.0f}}) {
    text.alignment = align;
    std::vector<UiQuad> quads;
    ui().BuildQuads(1280, 720, nullptr, quads);
    // The point must stay at 500 while the rectangle moves around it: a text 60 pixels wide would
    // span 500..560 aligned left, 470..530 centred and 440..500 aligned right.
    const engine::ui::Rect r = ui().RectOf(text);
    EXPECT_NEAR(r.x0 + (r.x1 - r.x0) * at, 500, 1e-3);
    const Bounds b = BoundsOf(quads);
    EXPECT_GT(b.x1, b.x0);
    // Digits do not fill the whole line height, so their middle may lie a little off the point.
    EXPECT_NEAR((b.y0 + b.y1) * 0.5f, 300, 12);  // vertically about the point
  }
}

TEST_F(UiFixture, ScreenElementsDrawInSortOrderThenSceneOrder) {
  auto& back = world.Add<ScreenImage>(world.Create("Back"));
  back.sprite = {"panel"};
  back.size = {10, 10};
  back.position = {10, 10};
  auto& front = world.Add<ScreenImage>(world.Create("Front"));
  front.sprite = {"knob"};
  front.size = {10, 10};
  front.position = {30, 10};
  auto& label = world.Add<ScreenText>(world.Create("Label"));
  label.text = "1";
  label.outline = false;
  label.position = {50, 10};
  world.Start();
  // Gives the left edge of every quad in drawing order. The elements stand apart, the panel at
  // 5..15, the knob at 25..35 and the text around 50, so an x value tells which of them a quad
  // belongs to.
  auto firstX = [&] {
    std::vector<UiQuad> q;
    ui().BuildQuads(1280, 720, nullptr, q);
    std::vector<float> xs;
    for (const UiQuad& u : q) xs.push_back(u.x0);
    return xs;
  };
  std::vector<float> xs = firstX();
  ASSERT_EQ(xs.size(), 6u);           // a panel this small is just its four corners; the knob; the glyph
  EXPECT_LT(xs.front(), 20.0f);       // the panel first
  EXPECT_GT(xs.back(), 40.0f);        // the text last
  back.sortOrder = 5;                 // now the panel goes on top
  // Built again without a restart, so a changed sort order has to take effect at the next build.
  xs = firstX();
  EXPECT_LT(xs.back(), 20.0f);
}

// Stands in for a camera with plain numbers: 10 pixels a world unit for positions, measured from
// the middle of a 1280x720 screen, but 50 for sizes. The two differ, so a label that mixed them up
// would miss its expected place or height.
class FixedProjector : public engine::ui::WorldProjector {
 public:
  bool Project(host::Vec3 w, float& x, float& y, float& ppu) const override {
    // The outputs are left unset here, so a caller may use them only when Project returns true.
    if (w.z < 0) return false;  // behind
    x = 640 + w.x * 10;
    y = 360 + w.y * 10;
    ppu = 50;
    return true;
  }
};

TEST_F(UiFixture, WorldLabelsAreDrawnAtTheirProjectedObjectFirst) {
  auto& island = world.Create("Island");
  // With the label's offset the point is (4, 3), which projects to x 640 + 4 * 10 = 680 and y 360
  // + 3 * 10 = 390.
  island.SetPosition({4, 2, 10});
  auto& price = world.Add<WorldText>(island);
  price.text = "250";
  price.size = 1;
  price.offset = {0, 1, 0};
  price.outline = false;
  auto& hud = world.Add<ScreenText>(world.Create("Hud"));
  hud.text = "7";
  hud.outline = false;
  hud.position = {100, 700};
  world.Start();
  FixedProjector proj;
  std::vector<UiQuad> quads;
  ui().BuildQuads(1280, 720, &proj, quads);
  // Three glyphs of the price and one of the Hud. World labels come first, so quads 0 to 2 are the
  // price in every check below.
  ASSERT_EQ(quads.size(), 4u);
  const Bounds b = BoundsOf(quads, 0, 3);
  EXPECT_NEAR((b.x0 + b.x1) * 0.5f, 680, 3);  // centred on (4, 3) projected
  EXPECT_NEAR((b.y0 + b.y1) * 0.5f, 390, 25);
  EXPECT_LE(b.y1 - b.y0, 50.5f);              // one world unit tall
  // A big label close to the camera stops growing at 72 UI-scaled pixels.
  price.size = 10;
  quads.clear();
  ui().BuildQuads(1280, 720, &proj, quads);
  // Without the limit, size 10 would come out at 10 * 50 = 500 pixels.
  const Bounds big = BoundsOf(quads, 0, 3);
  EXPECT_GT(big.y1 - big.y0, 40.0f);
  EXPECT_LE(big.y1 - big.y0, 72.5f);
  price.size = 1;
  // The object's scale sizes the label (a popup's animation scales it).
  island.SetLocalScale({0.5f, 0.5f, 0.5f});
  quads.clear();
  ui().BuildQuads(1280, 720, &proj, quads);
  // Half of the 50 pixels that size 1 gives at full scale.
  const Bounds half = BoundsOf(quads, 0, 3);
  EXPECT_LE(half.y1 - half.y0, 25.5f);
  island.SetLocalScale({0, 0, 0});  // scaled to nothing: not drawn
  quads.clear();
  ui().BuildQuads(1280, 720, &proj, quads);
  EXPECT_EQ(quads.size(), 1u);
  // Restored so that the next two counts depend on the projector alone; the one quad left in each
  // is the Hud's.
  island.SetLocalScale({1, 1, 1});
  // Without a projector (headless) or behind the camera there is nothing to draw.
  quads.clear();
  ui().BuildQuads(1280, 720, nullptr, quads);
  EXPECT_EQ(quads.size(), 1u);
  // A negative z makes FixedProjector return false.
  island.SetPosition({4, 2, -10});
  quads.clear();
  ui().BuildQuads(1280, 720, &proj, quads);
  EXPECT_EQ(quads.size(), 1u);
}

TEST_F(UiFixture, APanelStretchesWithoutStretchingItsCorners) {
  auto& panel = world.Add<ScreenImage>(world.Create("Shop"));
  panel.sprite = {"panel"};
  panel.position = {640, 360};
  panel.size = {600, 300};
  auto& plain = world.Add<ScreenImage>(world.Create("Shovel"));
  plain.sprite = {"shovel_1"};
  plain.position = {100, 100};
  plain.size = {120, 120};
  auto& unknown = world.Add<ScreenImage>(world.Create("Missing"));
  // No sprite has this name. The image must still be drawn, as a plain rectangle, rather than
  // vanish.
  unknown.sprite = {"no such picture"};
  unknown.position = {300, 100};
  world.Start();
  std::vector<UiQuad> quads;
  ui().BuildQuads(1280, 720, nullptr, quads);
  ASSERT_EQ(quads.size(), 11u);  // nine slices, one picture, one plain rectangle
  const Bounds b = BoundsOf(quads, 0, 9);
  // Position is the centre: 640 - 300 = 340 and 640 + 300 = 940 across, 360 - 150 = 210 and 360 +
  // 150 = 510 up.
  EXPECT_NEAR(b.x0, 340, 1e-3);
  EXPECT_NEAR(b.x1, 940, 1e-3);
  EXPECT_NEAR(b.y0, 210, 1e-3);
  EXPECT_NEAR(b.y1, 510, 1e-3);
  EXPECT_NEAR(quads[0].x1 - quads[0].x0, 20, 1e-3);  // a corner keeps its size
  // The object's scale sizes the element (an animated pop).
  panel.Object().SetLocalScale({0.5f, 2, 1});
  quads.clear();
  ui().BuildQuads(1280, 720, nullptr, quads);
  // Each axis scales on its own: 600 * 0.5 = 300 wide and 300 * 2 = 600 high.
  const Bounds scaled = BoundsOf(quads, 0, 9);
  EXPECT_NEAR(scaled.x1 - scaled.x0, 300, 1e-3);
  EXPECT_NEAR(scaled.y1 - scaled.y0, 600, 1e-3);
  // RectOf has to apply the object's scale as drawing does, or the two would disagree while an
  // element is animated.
  const engine::ui::Rect rect = ui().RectOf(panel);
  EXPECT_NEAR(rect.x1 - rect.x0, 300, 1e-3);
  // Quads 0 to 8 are the panel and 9 is the shovel, so 10 is the unknown picture, which must
  // sample the white sprite.
  const auto& white = engine::ui::Atlas::Get().White();
  EXPECT_EQ(quads[10].u0, white.rect.u0);
}

}  // namespace

// The web game ships the font cut down to the characters it draws; text must look and lay
// out exactly as with the whole font.
TEST(UiAtlas, TheSmallFontDrawsAsTheWholeOne) {
  // Two atlases built side by side from different font folders, apart from the shared one that Get
  // returns.
  const engine::ui::Atlas whole(DIGGER_FONT_DIR);
  const engine::ui::Atlas small(DIGGER_SMALL_FONT_DIR);
  ASSERT_TRUE(whole.HasFont()) << whole.FontError();
  ASSERT_TRUE(small.HasFont()) << small.FontError();
  EXPECT_EQ(small.Ascent(), whole.Ascent());
  EXPECT_EQ(small.Descent(), whole.Descent());
  // The printable ASCII characters, from space (32) to tilde (126).
  for (char c = 32; c < 127; ++c) {
    const engine::ui::Glyph& a = whole.GlyphOf(c);
    const engine::ui::Glyph& b = small.GlyphOf(c);
    EXPECT_EQ(a.advance, b.advance) << c;
    EXPECT_EQ(a.xoff, b.xoff) << c;
    EXPECT_EQ(a.yoff, b.yoff) << c;
    EXPECT_EQ(a.rect.x, b.rect.x) << c;
    EXPECT_EQ(a.rect.w, b.rect.w) << c;
  }
  EXPECT_EQ(small.MeasureWidth("UPGRADE 1.2K", 36), whole.MeasureWidth("UPGRADE 1.2K", 36));
  // Equal pixels on top of equal glyph boxes mean every character also sits at the same place in
  // the atlas, so texture coordinates agree as well.
  EXPECT_TRUE(small.Pixels() == whole.Pixels());
}
