#pragma once
// The user interface model: screen-space labels and pictures placed in screen pixels,
// world-space labels drawn at their objects, and buttons that call a registered public
// operation of a component. Everything here is plain data that tests and digsim can read;
// the windowed renderer draws it from the quads built by UiSystem::BuildQuads.
//
// Placement of a screen element: its point on the screen is anchor x screen size plus
// position x UI scale, where the UI scale is the screen's short side / 720 so a layout reads
// the same on a phone held either way. Sizes and font sizes are multiplied by the UI scale
// too, and by the element's object scale (x and y), so an animation can pop a panel. When
// game code places an element with SetScreenPosition (the joystick does), the
// element sits at exactly that pixel from then on (pixelPlaced / screenPixel).
//
// Anchored elements keep inside the screen's safe area (a phone's notch, rounded corners and
// home bar): an anchor is a fraction of the screen less its insets, which the front end sets.
//
// World labels are drawn under the screen elements: where a label's letters would fall on a
// screen element they are left out, so a price passing behind the money counter never reads
// as part of it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "host/host.h"

namespace engine::ui {

enum class TextAlign { Left = 0, Center = 1, Right = 2 };

// The UI scale for a screen: short side / 720 (1 for a 1280 x 720 screen).
float UiScale(int screenWidth, int screenHeight);

// Where a world point lands on the screen, for world-space labels. The render model's
// camera view provides one.
class WorldProjector {
 public:
  virtual ~WorldProjector() = default;
  // Screen pixel (y up) of a world point and how many pixels one world unit spans there;
  // false when the point is behind the camera.
  virtual bool Project(host::Vec3 world, float& x, float& y, float& pixelsPerUnit) const = 0;
};

class ScreenText : public host::TextLabel {
 public:
  void SetText(std::string_view t) override { text.assign(t.data(), t.size()); }
  const std::string& Text() const override { return text; }
  host::Vec3 ScreenPosition() const;
  void SetScreenPosition(host::Vec3 pixels);
  static void Reflect(host::TypeBuilder<ScreenText>& t);

  std::string text;
  host::Vec2 position;         // offset from the anchor point, UI-scaled pixels
  host::Vec2 anchor;           // fraction of the screen, (0, 0) bottom left
  bool pixelPlaced = false;    // placed by code at screenPixel
  host::Vec3 screenPixel;
  float fontSize = 36;         // full line height, UI-scaled pixels
  host::Color color{1, 1, 1, 1};
  TextAlign alignment = TextAlign::Center;
  bool outline = true;         // a dark rim so the text reads over any background
  int sortOrder = 0;           // higher draws later (on top)
};

class WorldText : public host::TextLabel {
 public:
  void SetText(std::string_view t) override { text.assign(t.data(), t.size()); }
  const std::string& Text() const override { return text; }
  static void Reflect(host::TypeBuilder<WorldText>& t);

  std::string text;
  // Line height in world units, times the object's scale (at most 72 UI-scaled pixels on screen).
  float size = 0.8f;
  host::Color color{1, 1, 1, 1};
  host::Vec3 offset;            // from the object's position, world units
  bool outline = true;
  // Not drawn in the world for now: the player HUD shows it at the screen's edge instead.
  // Not a scene field.
  bool hiddenInWorld = false;
};

class ScreenImage : public host::ScreenImage {
 public:
  host::Vec3 ScreenPosition() const override;
  void SetScreenPosition(host::Vec3 pixels) override;
  void SetSprite(const host::Sprite& s) override { sprite = s; }
  const host::Sprite& CurrentSprite() const override { return sprite; }
  static void Reflect(host::TypeBuilder<ScreenImage>& t);

  host::Sprite sprite;          // an atlas picture name ("panel", "knob", "shovel_2" ...)
  host::Vec2 position;
  host::Vec2 anchor;
  bool pixelPlaced = false;
  host::Vec3 screenPixel;
  host::Vec2 size{100, 100};    // UI-scaled pixels, centred on the element's point
  host::Color color{1, 1, 1, 1};
  int sortOrder = 0;
  bool flipX = false, flipY = false;  // mirrored (an arrow made to point the other way)
};

// A screen rectangle that calls `method` (a registered operation without arguments) of the
// `target` component when it is tapped: pressed and released inside it while it is active.
// With a zero size it takes the rectangle of the ScreenImage on its own object.
class Button : public host::ScreenElement {
 public:
  host::Vec3 ScreenPosition() const override;
  void SetScreenPosition(host::Vec3 pixels) override;
  // A tap delivered by a tool or script (digsim "call" ... "Click"): the same as a finger's
  // tap, at once; nothing happens while the button is not live or not interactable.
  void Click();
  static void Reflect(host::TypeBuilder<Button>& t);

  host::Vec2 position;
  host::Vec2 anchor;
  bool pixelPlaced = false;
  host::Vec3 screenPixel;
  host::Vec2 size;
  host::Ref<host::Component> target;
  std::string method;
  bool interactable = true;
  bool pressed = false;  // a press that started on this button is held
  int clicks = 0;        // taps delivered so far
};

// A screen rectangle in pixels, y up.
struct Rect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Contains(host::Vec3 p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
};

// A screen's insets in pixels that anchored elements keep out of.
struct SafeInsets {
  float left = 0, top = 0, right = 0, bottom = 0;
};

struct UiQuad {
  float x0, y0, x1, y1;  // screen pixels, y up
  float u0, v0, u1, v1;  // atlas coordinates (v0 at the top edge)
  host::Color color;
};

class UiSystem : public Subsystem, public InputState::PressTaker {
 public:
  UiSystem() = default;
  ~UiSystem() override;

  void Attach(Scene& scene) override;
  void Detach(Scene& scene) override;
  void AfterFrameHooks(Scene& scene, float dt) override;
  void OnComponentAdded(host::Component& c) override;
  void OnComponentRemoved(host::Component& c) override;

  bool TakePress(host::Vec3 at) override;
  void ReleaseTaken(host::Vec3 at) override;

  // The safe area's insets (device pixels), set by the front end each frame.
  void SetSafeInsets(SafeInsets insets);
  const SafeInsets& Insets() const;
  // A button takes taps in at least this many pixels each way around its centre (44 CSS
  // pixels on a phone: the front end sets it for the screen's pixel density), however small
  // it is drawn.
  void SetMinTouchPixels(float pixels) { minTouchPixels_ = pixels; }
  float MinTouchPixels() const { return minTouchPixels_; }

  // The screen rectangle of an element for the current screen size.
  Rect RectOf(const ScreenImage& image) const;
  Rect RectOf(const Button& button) const;
  Rect RectOf(const ScreenText& text) const;
  // Taps a button as if pressed and released at its centre (tools, tests). The operation
  // runs at once; false when the button is not live, not interactable or has no operation.
  bool Click(Button& button);

  // Appends the quads of everything visible, in drawing order (world labels first, then
  // screen elements by sortOrder and scene order). projector may be null (no world labels).
  void BuildQuads(int screenWidth, int screenHeight, const WorldProjector* projector,
                  std::vector<UiQuad>& out) const;

  const std::vector<ScreenText*>& Texts() const { return texts_; }
  const std::vector<WorldText*>& WorldTexts() const { return worldTexts_; }
  const std::vector<ScreenImage*>& Images() const { return images_; }
  const std::vector<Button*>& Buttons() const { return buttons_; }

 private:
  bool Invoke(Button& button);
  void ScreenSize(int& w, int& h) const;

  Engine* engine_ = nullptr;
  std::vector<ScreenText*> texts_;
  std::vector<WorldText*> worldTexts_;
  std::vector<ScreenImage*> images_;
  std::vector<Button*> buttons_;
  host::Ref<Button> pressed_;
  host::Ref<Button> clickPending_;
  float minTouchPixels_ = 44;
  SafeInsets insets_;
  mutable std::vector<Rect> occluders_;  // reused by BuildQuads
  mutable std::vector<const host::Component*> order_;  // reused by BuildQuads
};

}  // namespace engine::ui

template <>
struct host::EnumNames<engine::ui::TextAlign> {
  static std::vector<std::pair<std::string, int>> Get() { return {{"Left", 0}, {"Center", 1}, {"Right", 2}}; }
};
