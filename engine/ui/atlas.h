#pragma once
// One texture for the whole user interface: the glyphs of the game's font and the
// procedural pictures (panels, joystick circles, icons, shovel pictures), so every screen
// element and label is drawn from a single texture in one batch. Built on the CPU, so
// headless tools can lay text out and tests can look at the pixels.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine::ui {

struct AtlasRect {
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // texture coordinates, v down from the top row
  int x = 0, y = 0, w = 0, h = 0;        // pixels in the atlas
};

struct Glyph {
  AtlasRect rect;
  float xoff = 0, yoff = 0;  // from the pen position to the glyph's top-left, baked pixels (y down)
  float advance = 0;         // baked pixels
  float width = 0, height = 0;
};

struct Sprite {
  std::string name;
  AtlasRect rect;
  // Corner size in atlas pixels kept unscaled when the sprite is stretched (nine slices);
  // 0 for pictures that scale as a whole.
  int border = 0;
  // Drawn in its own colours (icons) rather than white to be tinted.
  bool coloured = false;
};

class Atlas {
 public:
  static constexpr int kSize = 1024;
  static constexpr float kBakedPixelHeight = 80.0f;

  // The shared atlas, built at first use. The font is DejaVu Sans Bold from fontDir.
  static const Atlas& Get();

  explicit Atlas(const std::string& fontDir);

  bool HasFont() const { return fontLoaded_; }
  const std::string& FontError() const { return fontError_; }
  const std::vector<uint8_t>& Pixels() const { return pixels_; }  // RGBA, kSize x kSize, top row first
  uint32_t Version() const { return 1; }

  // Glyph of a printable ASCII character; other characters draw as '?'.
  const Glyph& GlyphOf(char c) const;
  float Ascent() const { return ascent_; }    // baked pixels above the baseline
  float Descent() const { return descent_; }  // baked pixels below the baseline (positive)
  // Width of a line of text at a pixel height (the font's full height, ascent + descent).
  float MeasureWidth(std::string_view text, float pixelHeight) const;

  // A named picture, or nullptr. Names: "white", "panel", "button", "circle", "ring",
  // "knob", "coin_icon", "stone_icon", "hand", "gear", "arrow_right", "arrow_up", "arrow_up_right",
  // "shovel_0".."shovel_3", "shovel_back_0".."shovel_back_3".
  const Sprite* FindSprite(std::string_view name) const;
  const Sprite& White() const { return sprites_.front(); }
  const std::vector<Sprite>& Sprites() const { return sprites_; }

 private:
  void BakeFont(const std::string& fontDir);
  void DrawSprites();

  std::vector<uint8_t> pixels_;
  std::vector<Glyph> glyphs_;  // 32..126
  std::vector<Sprite> sprites_;
  float ascent_ = 0, descent_ = 0;
  bool fontLoaded_ = false;
  std::string fontError_;
};

}  // namespace engine::ui
