/*
 * Fills a single RGBA image with font glyphs and computed pictures, then answers lookups into it.
 * The constructor runs DrawSprites, which paints 128-pixel cells from row 640 down by turning
 * signed distances into coverage and layering colours with Over, and BakeFont, which rasterises
 * the font into the rows above. A font failure leaves a reason in fontError_ while the pictures
 * stay usable. stb_rect_pack must be included before stb_truetype, which otherwise falls back to
 * its own simpler packer.
 */
#include "engine/ui/atlas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_RECT_PACK_IMPLEMENTATION
#define STBRP_STATIC
#include <stb_rect_pack.h>
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>
#pragma GCC diagnostic pop

#ifndef DIGGER_FONT_DIR
#define DIGGER_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

namespace engine::ui {

namespace {

// Rows 0 to 639 belong to the font and the rest to pictures: 1024 - 640 leaves three rows of eight
// 128-pixel cells, 24 in all, of which DrawSprites uses 21.
constexpr int kFontRegionHeight = 640;
constexpr int kCell = 128;
constexpr int kFirstChar = 32;
constexpr int kCharCount = 95;  // 32..126

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
};

float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }
// Anti-aliased coverage of a signed distance (negative inside), one pixel wide.
float Cover(float d) { return Clamp01(0.5f - d); }
float Mix(float a, float b, float t) { return a + (b - a) * t; }
Rgba Mix(Rgba a, Rgba b, float t) { return {Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t), Mix(a.a, b.a, t)}; }
// Blends with straight alpha, dividing by the combined alpha to keep the colour unpremultiplied.
// Two half-opaque layers give alpha 0.75, with src weighing 0.5 / 0.75. Where both are clear the
// early return avoids dividing by zero.
Rgba Over(Rgba dst, Rgba src) {
  const float a = src.a + dst.a * (1 - src.a);
  if (a <= 0) return {};
  return {(src.r * src.a + dst.r * dst.a * (1 - src.a)) / a, (src.g * src.a + dst.g * dst.a * (1 - src.a)) / a,
          (src.b * src.a + dst.b * dst.a * (1 - src.a)) / a, a};
}

// Signed distance to a rounded box with half sizes hw and hh and corner radius r. The box is
// shrunk by r, measured, then grown back; the min term supplies the negative depth inside. For
// half size 61 and r 30, a point 61 right of centre gives qx 30, and 30 - 30 = 0, on the edge.
float RoundRectDist(float x, float y, float cx, float cy, float hw, float hh, float r) {
  const float qx = std::fabs(x - cx) - (hw - r);
  const float qy = std::fabs(y - cy) - (hh - r);
  const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

// Distance to a line with round ends of radius r. Clamping h stops the projection at the end
// points; a and b must differ, or the division is 0 / 0.
float SegmentDist(float px, float py, float ax, float ay, float bx, float by, float r) {
  const float pax = px - ax, pay = py - ay, bax = bx - ax, bay = by - ay;
  const float h = Clamp01((pax * bax + pay * bay) / (bax * bax + bay * bay));
  const float dx = pax - bax * h, dy = pay - bay * h;
  return std::sqrt(dx * dx + dy * dy) - r;
}

// Approximate distance to a tilted ellipse, exact along the short axis but too small past the long
// ends: with radii 16 and 9, a point 8 pixels beyond the long end gives (1.5 - 1) * 9 = 4.5. As y
// runs down, a small negative angle tips the long axis up to the right.
float EllipseDist(float px, float py, float cx, float cy, float rx, float ry, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  const float x = (px - cx) * c + (py - cy) * s;
  const float y = -(px - cx) * s + (py - cy) * c;
  const float k = std::sqrt((x * x) / (rx * rx) + (y * y) / (ry * ry));
  return (k - 1.0f) * std::min(rx, ry);
}

struct BandLook {
  Rgba blade, bladeLight, handle, back0, back1;
};

const BandLook kBands[4] = {
    {{0.60f, 0.63f, 0.68f, 1}, {0.82f, 0.85f, 0.90f, 1}, {0.60f, 0.38f, 0.18f, 1}, {0.36f, 0.66f, 0.98f, 1}, {0.16f, 0.38f, 0.80f, 1}},
    {{0.78f, 0.84f, 0.92f, 1}, {0.97f, 0.99f, 1.00f, 1}, {0.35f, 0.22f, 0.12f, 1}, {0.45f, 0.88f, 0.45f, 1}, {0.12f, 0.55f, 0.25f, 1}},
    {{1.00f, 0.78f, 0.18f, 1}, {1.00f, 0.95f, 0.60f, 1}, {0.62f, 0.12f, 0.12f, 1}, {0.78f, 0.52f, 0.98f, 1}, {0.45f, 0.20f, 0.72f, 1}},
    {{0.35f, 0.92f, 1.00f, 1}, {0.85f, 1.00f, 1.00f, 1}, {0.30f, 0.18f, 0.45f, 1}, {1.00f, 0.66f, 0.30f, 1}, {0.90f, 0.32f, 0.12f, 1}},
};

}  // namespace

const Atlas& Atlas::Get() {
  static const Atlas atlas(DIGGER_FONT_DIR);
  return atlas;
}

// The glyph table gets its full size before anything can fail, so GlyphOf can index it even
// without a font. The two steps write separate rows and either could go first.
Atlas::Atlas(const std::string& fontDir) : pixels_(static_cast<size_t>(kSize) * kSize * 4, 0) {
  glyphs_.resize(kCharCount);
  DrawSprites();
  BakeFont(fontDir);
}

// Works on local buffers and touches pixels_ and the glyphs only once every step that can fail has
// passed, so a failure leaves the font rows transparent and the glyphs zero-sized.
void Atlas::BakeFont(const std::string& fontDir) {
  const std::string path = fontDir + "/DejaVuSans-Bold.ttf";
  std::vector<unsigned char> ttf;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fseek(f, 0, SEEK_END);
    const long n = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    if (n > 0) {
      ttf.resize(static_cast<size_t>(n));
      if (std::fread(ttf.data(), 1, ttf.size(), f) != ttf.size()) ttf.clear();
    }
    std::fclose(f);
  }
  if (ttf.empty()) {
    fontError_ = "cannot read the font " + path;
    return;
  }
  // info keeps a pointer into ttf, so the buffer must outlive it.
  stbtt_fontinfo info;
  if (!stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
    fontError_ = "not a usable font: " + path;
    return;
  }
  std::vector<unsigned char> alpha(static_cast<size_t>(kSize) * kFontRegionHeight, 0);
  std::vector<stbtt_packedchar> packed(kCharCount);
  stbtt_pack_context pc;
  // Stride 0 means tightly packed rows; the 2 pixels of padding keep filtering from pulling in a
  // neighbouring glyph.
  if (!stbtt_PackBegin(&pc, alpha.data(), kSize, kFontRegionHeight, 0, 2, nullptr)) {
    fontError_ = "cannot pack the font";
    return;
  }
  const int ok = stbtt_PackFontRange(&pc, ttf.data(), 0, kBakedPixelHeight, kFirstChar, kCharCount, packed.data());
  // Ends before the result is checked so the packer's memory is freed on both paths.
  stbtt_PackEnd(&pc);
  if (!ok) {
    fontError_ = "the font does not fit its atlas";
    return;
  }
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
  // This scale makes ascent plus descent come to 80 pixels, the height MeasureWidth divides by.
  // The font gives descent as negative below the baseline, hence the sign flip.
  const float scale = stbtt_ScaleForPixelHeight(&info, kBakedPixelHeight);
  ascent_ = static_cast<float>(ascent) * scale;
  descent_ = -static_cast<float>(descent) * scale;
  for (int y = 0; y < kFontRegionHeight; ++y) {
    for (int x = 0; x < kSize; ++x) {
      uint8_t* p = &pixels_[(static_cast<size_t>(y) * kSize + x) * 4];
      // White even where alpha is 0, so tinting works and filtered glyph edges do not darken.
      p[0] = p[1] = p[2] = 255;
      p[3] = alpha[static_cast<size_t>(y) * kSize + x];
    }
  }
  for (int i = 0; i < kCharCount; ++i) {
    const stbtt_packedchar& q = packed[static_cast<size_t>(i)];
    Glyph& g = glyphs_[static_cast<size_t>(i)];
    g.rect.x = q.x0;
    g.rect.y = q.y0;
    g.rect.w = q.x1 - q.x0;
    g.rect.h = q.y1 - q.y0;
    g.rect.u0 = static_cast<float>(q.x0) / kSize;
    g.rect.v0 = static_cast<float>(q.y0) / kSize;
    g.rect.u1 = static_cast<float>(q.x1) / kSize;
    g.rect.v1 = static_cast<float>(q.y1) / kSize;
    g.xoff = q.xoff;
    g.yoff = q.yoff;
    g.width = q.xoff2 - q.xoff;
    g.height = q.yoff2 - q.yoff;
    g.advance = q.xadvance;
  }
  // Set last: MeasureWidth relies on it to avoid dividing by a zero height.
  fontLoaded_ = true;
}

const Glyph& Atlas::GlyphOf(char c) const {
  // Through unsigned char, bytes from 128 up become large indices instead of negative ones. 'A'
  // (65) gives 33, a newline gives -22 and so '?', and a three-byte UTF-8 character draws as three
  // '?'.
  int i = static_cast<unsigned char>(c) - kFirstChar;
  if (i < 0 || i >= kCharCount) i = '?' - kFirstChar;
  return glyphs_[static_cast<size_t>(i)];
}

// Sums the advances without kerning, then scales from baked size: at pixelHeight 40 each counts
// half. Without a font it returns 0.
float Atlas::MeasureWidth(std::string_view text, float pixelHeight) const {
  if (!fontLoaded_) return 0;
  const float k = pixelHeight / (ascent_ + descent_);
  float w = 0;
  for (char c : text) w += GlyphOf(c).advance;
  return w * k;
}

const Sprite* Atlas::FindSprite(std::string_view name) const {
  for (const Sprite& s : sprites_)
    if (s.name == name) return &s;
  return nullptr;
}

void Atlas::DrawSprites() {
  int next = 0;
  // Paints the next free cell, calling shade at each pixel centre in cell coordinates, and
  // registers the sprite. With next = 10 the cell is at x (10 % 8) * 128 = 256, y 640 + 128 = 768.
  auto draw = [&](const std::string& name, int border, bool coloured, auto&& shade) {
    const int cx = (next % (kSize / kCell)) * kCell;
    const int cy = kFontRegionHeight + (next / (kSize / kCell)) * kCell;
    if (cy + kCell > kSize) return;  // no room left (a test sees the picture missing)
    ++next;
    for (int y = 0; y < kCell; ++y) {
      for (int x = 0; x < kCell; ++x) {
        const Rgba c = shade(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
        uint8_t* p = &pixels_[(static_cast<size_t>(cy + y) * kSize + (cx + x)) * 4];
        p[0] = static_cast<uint8_t>(std::lround(Clamp01(c.r) * 255));
        p[1] = static_cast<uint8_t>(std::lround(Clamp01(c.g) * 255));
        p[2] = static_cast<uint8_t>(std::lround(Clamp01(c.b) * 255));
        p[3] = static_cast<uint8_t>(std::lround(Clamp01(c.a) * 255));
      }
    }
    Sprite s;
    s.name = name;
    s.border = border;
    s.coloured = coloured;
    // Half a pixel in from the cell's edges so linear filtering never reads a neighbour.
    s.rect.x = cx;
    s.rect.y = cy;
    s.rect.w = kCell;
    s.rect.h = kCell;
    s.rect.u0 = (static_cast<float>(cx) + 0.5f) / kSize;
    s.rect.v0 = (static_cast<float>(cy) + 0.5f) / kSize;
    s.rect.u1 = (static_cast<float>(cx + kCell) - 0.5f) / kSize;
    s.rect.v1 = (static_cast<float>(cy + kCell) - 0.5f) / kSize;
    sprites_.push_back(std::move(s));
  };
  const float C = kCell * 0.5f;

  // Must stay the first picture: White() returns the front of the list.
  draw("white", 0, false, [](float, float) { return Rgba{1, 1, 1, 1}; });
  // The 3-pixel margin plus the radius of 30 ends the curve at 33, inside the border of 40, so
  // stretching leaves the corners round.
  draw("panel", 40, false, [&](float x, float y) {
    const float d = RoundRectDist(x, y, C, C, C - 3, C - 3, 30);
    const float shade = Mix(1.0f, 0.9f, Clamp01(y / kCell));
    const float rim = Cover(-(d + 6));  // inside the rim
    const float v = Mix(0.78f, shade, rim);
    return Rgba{v, v, v, Cover(d)};
  });
  draw("button", 40, false, [&](float x, float y) {
    const float body = RoundRectDist(x, y, C, C - 5, C - 4, C - 9, 28);
    const float base = RoundRectDist(x, y, C, C + 2, C - 4, C - 6, 28);
    Rgba out{0.62f, 0.62f, 0.62f, Cover(base)};
    const float light = Mix(1.0f, 0.88f, Clamp01(y / kCell));
    out = Over(out, Rgba{light, light, light, Cover(body)});
    const float gloss = Cover(RoundRectDist(x, y, C, 30, C - 18, 12, 12)) * 0.35f;
    return Over(out, Rgba{1, 1, 1, gloss});
  });
  draw("circle", 0, false, [&](float x, float y) {
    const float d = std::hypot(x - C, y - C) - (C - 3);
    return Rgba{1, 1, 1, Cover(d)};
  });
  draw("ring", 0, false, [&](float x, float y) {
    const float r = std::hypot(x - C, y - C);
    const float outer = Cover(r - (C - 3));
    const float rim = Cover(std::fabs(r - (C - 9)) - 5);
    return Rgba{1, 1, 1, std::max(outer * 0.28f, rim * 0.9f)};
  });
  draw("knob", 0, false, [&](float x, float y) {
    const float r = std::hypot(x - C, y - C);
    const float edge = Cover(r - (C - 3));
    const float hl = std::hypot(x - C * 0.8f, y - C * 0.7f) / C;
    const float v = Mix(1.0f, 0.8f, Clamp01(hl));
    const float rim = Cover(-(r - (C - 8)));
    const float t = Mix(0.65f, v, rim);
    return Rgba{t, t, t, edge};
  });
  draw("coin_icon", 0, true, [&](float x, float y) {
    const float r = std::hypot(x - C, y - C);
    Rgba out{0.55f, 0.35f, 0.05f, Cover(r - (C - 3))};
    out = Over(out, Rgba{1.0f, 0.78f, 0.15f, Cover(r - (C - 9))});
    out = Over(out, Rgba{0.92f, 0.62f, 0.08f, Cover(std::fabs(r - (C - 24)) - 3)});
    const float hl = Cover(EllipseDist(x, y, C - 18, C - 22, 16, 9, -0.6f)) * 0.6f;
    return Over(out, Rgba{1, 1, 0.85f, hl});
  });
  draw("stone_icon", 0, true, [&](float x, float y) {
    // A rough rock: a wobbly disc, lit from the top left.
    const float a = std::atan2(y - C, x - C);
    // Whole multiples of the angle make the outline meet itself where atan2 jumps from pi to -pi.
    const float wobble = 1.0f + 0.09f * std::sin(a * 3 + 0.5f) + 0.06f * std::sin(a * 5 + 1.3f);
    const float r = std::hypot(x - C, (y - C) * 1.15f) / wobble;
    Rgba out{0.22f, 0.22f, 0.26f, Cover(r - (C - 8))};
    const float lit = Clamp01(1.0f - (x + y) / (2.0f * kCell));
    const float v = Mix(0.5f, 0.82f, lit);
    out = Over(out, Rgba{v, v, v * 1.05f, Cover(r - (C - 14))});
    return out;
  });
  // A hand with its index finger pointing up: the drag hint. White, with a dark rim so it
  // reads over grass and water alike.
  draw("hand", 0, true, [&](float x, float y) {
    const float finger = SegmentDist(x, y, 56, 22, 56, 70, 11);
    const float palm = RoundRectDist(x, y, 66, 86, 26, 24, 14);
    const float thumb = SegmentDist(x, y, 40, 84, 28, 66, 9);
    // The smallest distance joins the three shapes into one, so the dark rim runs round the whole
    // hand and not between its parts.
    const float d = std::min({finger, palm, thumb});
    Rgba out{0.1f, 0.08f, 0.12f, Cover(d - 4)};
    out = Over(out, Rgba{1, 1, 1, Cover(d)});
    // Multiplying coverages intersects shapes: a thin line at y 72, from x 58 to 86, kept within
    // the palm.
    const float knuckles = Cover(std::fabs(y - 72) - 1.2f) * Cover(std::fabs(x - 72) - 14) * 0.35f;
    return Over(out, Rgba{0.55f, 0.55f, 0.6f, knuckles * Cover(palm)});
  });
  // A cog for the settings button.
  draw("gear", 0, false, [&](float x, float y) {
    const float r = std::hypot(x - C, y - C);
    const float a = std::atan2(y - C, x - C);
    // The cosine peaks eight times a turn, giving eight teeth that reach radius 60 with gaps at
    // 50.
    const float tooth = std::cos(a * 8) > 0.25f ? 1.0f : 0.0f;
    const float outer = C - 14 + tooth * 10;
    const float body = Cover(r - outer);
    const float hole = Cover(r - 16);
    return Rgba{1, 1, 1, body * (1 - hole)};
  });
  // Arrows pointing right, up and up-right; mirrored they point the other five ways.
  auto arrow = [&](float angle) {
    const float ca = std::cos(angle), sa = std::sin(angle);
    return [=](float x, float y) {
      // Into the arrow's own frame: u along the arrow, v across it (y runs down here).
      const float dx = x - C, dy = C - y;
      const float u = dx * ca + dy * sa, v = -dx * sa + dy * ca;
      // The shaft is 18 wide, with u from -44 to 10. The head starts at u = 4, about 43 to each
      // side, and narrows to its tip at 52; the overlap leaves no gap.
      const float shaft = std::max(std::fabs(v) - 9, std::max(-u - 44, u - 10));
      const float head = std::max(std::fabs(v) - (52 - u) * 0.9f, std::max(-u + 4, u - 52));
      const float d = std::min(shaft, head);
      Rgba out{0.1f, 0.08f, 0.12f, Cover(d - 5)};
      return Over(out, Rgba{1, 1, 1, Cover(d)});
    };
  };
  draw("arrow_right", 0, false, arrow(0));
  draw("arrow_up", 0, false, arrow(1.5707963f));
  draw("arrow_up_right", 0, false, arrow(0.7853982f));
  for (int band = 0; band < 4; ++band) {
    const BandLook& look = kBands[band];
    draw("shovel_" + std::to_string(band), 0, true, [&](float x, float y) {
      const float dHandle = SegmentDist(x, y, 26, 104, 74, 56, 6);
      const float dGrip = SegmentDist(x, y, 14, 94, 36, 116, 6);
      const float dBlade = EllipseDist(x, y, 88, 40, 30, 21, -0.785f);
      const float d = std::min({dHandle, dGrip, dBlade});
      Rgba out{0.12f, 0.10f, 0.10f, Cover(d - 4)};  // dark outline
      Rgba wood = look.handle;
      out = Over(out, Rgba{wood.r, wood.g, wood.b, Cover(std::min(dHandle, dGrip))});
      // Grows from the upper right to the lower left, so the blade is lightest towards its tip;
      // its centre (88, 40) gives 52 / 120, about 0.43.
      const float shine = Clamp01((100 - x + y) / 120.0f);
      Rgba blade = Mix(look.bladeLight, look.blade, shine);
      blade.a = Cover(dBlade);
      out = Over(out, blade);
      const float hl = Cover(EllipseDist(x, y, 80, 34, 12, 5, -0.785f)) * 0.7f;
      return Over(out, Rgba{1, 1, 1, hl});
    });
  }
  for (int band = 0; band < 4; ++band) {
    const BandLook& look = kBands[band];
    draw("shovel_back_" + std::to_string(band), 0, true, [&](float x, float y) {
      const float d = RoundRectDist(x, y, C, C, C - 3, C - 3, 24);
      const float t = Clamp01(std::hypot(x - C, y - C * 0.8f) / (C * 1.2f));
      Rgba c = Mix(look.back0, look.back1, t);
      c.a = Cover(d);
      // A half-strength white line, 5 pixels wide, centred 4 pixels inside the edge.
      const float rim = Cover(std::fabs(d + 4) - 2.5f) * 0.5f;
      return Over(c, Rgba{1, 1, 1, rim});
    });
  }
}

}  // namespace engine::ui
