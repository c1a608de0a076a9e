/*
 * Lists the scene's texts, images and buttons, turns them into textured quads, and turns taps into
 * calls on a button's target. Components enter the lists on Attach or when added, and have to
 * leave through OnComponentRemoved because the lists hold bare pointers. A tap passes through
 * TakePress, ReleaseTaken, AfterFrameHooks and Invoke, so its operation runs in the frame hooks
 * and not while input is handled. Placement, hit testing and drawing share PointOf, in pixels with
 * y growing upwards.
 */
#include "engine/ui/ui.h"

#include <algorithm>
#include <iterator>
#include <cmath>

#include "engine/core/component_cast.h"
#include "engine/ui/atlas.h"

namespace engine::ui {

// Sizes are written for a short side of 720, so a 1080 x 1920 screen scales by 1.5 whichever way
// it is held. A screen without size gives 1, which avoids a scale of zero.
float UiScale(int screenWidth, int screenHeight) {
  const int shortSide = std::min(screenWidth, screenHeight);
  return shortSide > 0 ? static_cast<float>(shortSide) / 720.0f : 1.0f;
}

namespace {

// What one placement needs to know about the screen; 1280 x 720 is used while no engine is
// current.
struct Screen {
  int w = 1280, h = 720;
  float scale = 1;
  SafeInsets insets;
};

Screen CurrentScreen() {
  Screen s;
  if (Engine::HasCurrent()) {
    s.w = Engine::Current().Input().screenWidth;
    s.h = Engine::Current().Input().screenHeight;
    if (const UiSystem* ui = Engine::Current().Find<UiSystem>()) s.insets = ui->Insets();
  }
  s.scale = UiScale(s.w, s.h);
  return s;
}

// The anchor picks a point within the area inside the insets, and position moves it in UI units.
// On 1080 x 1920 with only a top inset of 120, anchor (0.5, 1) and position (0, -40) give x = 540
// and y = 1800 - 60 = 1740. A pixel-placed element skips both the insets and the scale.
host::Vec3 PointOf(bool pixelPlaced, host::Vec3 pixel, host::Vec2 anchor, host::Vec2 position, const Screen& s) {
  if (pixelPlaced) return pixel;
  const float w = static_cast<float>(s.w) - s.insets.left - s.insets.right;
  const float h = static_cast<float>(s.h) - s.insets.top - s.insets.bottom;
  return {s.insets.left + anchor.x * w + position.x * s.scale, s.insets.bottom + anchor.y * h + position.y * s.scale, 0};
}

// The comparisons are strict, so rectangles that only share an edge do not overlap.
bool Overlaps(const UiQuad& q, const Rect& r) { return q.x0 < r.x1 && q.x1 > r.x0 && q.y0 < r.y1 && q.y1 > r.y0; }

// An element's size on screen: its own size times its object's scale (so an animation can
// grow or shrink it), in UI-scaled pixels.
host::Vec2 Sized(const host::Component& c, host::Vec2 size) {
  // fabs keeps the size positive for an object mirrored with a negative scale.
  const host::Vec3 k = c.Object().LossyScale();
  return {size.x * std::fabs(k.x), size.y * std::fabs(k.y)};
}
float FontSized(const host::Component& c, float fontSize) {
  return fontSize * std::fabs(c.Object().LossyScale().y);
}

// size is in UI units and centre in pixels: 80 x 40 at scale 1.5 around (100, 100) spans (40, 70)
// to (160, 130).
Rect CentredRect(host::Vec3 centre, host::Vec2 size, float scale) {
  const float hw = size.x * scale * 0.5f, hh = size.y * scale * 0.5f;
  return {centre.x - hw, centre.y - hh, centre.x + hw, centre.y + hh};
}

bool Live(const host::Component* c) { return c && c->IsLive(); }

// Searched from the back: what goes soonest (pickups, effects) came last.
template <class T>
void Erase(std::vector<T*>& v, host::Component& c) {
  // A component that is not in the list changes nothing. next(it).base() is the forward iterator
  // to the element found, and erase keeps the others in order, which drawing and hit testing
  // depend on.
  auto it = std::find(v.rbegin(), v.rend(), &c);
  if (it != v.rend()) v.erase(std::next(it).base());
}

// Appends the quads of one or more lines of text. (x, y) is the anchor point: the text's
// vertical middle, its left edge, centre or right edge as aligned.
void AppendText(const Atlas& atlas, std::string_view text, float x, float y, float pixelHeight, TextAlign align,
                host::Color color, bool outline, std::vector<UiQuad>& out) {
  if (!atlas.HasFont() || text.empty() || pixelHeight <= 0) return;
  const float k = pixelHeight / (atlas.Ascent() + atlas.Descent());
  int lines = 1;
  for (char c : text) lines += c == '\n';
  // The block is centred on y: two lines of 20 pixels around y = 100 start at top = 120 and end at
  // 80.
  const float top = y + pixelHeight * static_cast<float>(lines) * 0.5f;
  // One pass over the whole text, shifted by (dx, dy) in one colour, so the rim and the face share
  // the same layout.
  auto emit = [&](float dx, float dy, host::Color col) {
    size_t start = 0;
    int line = 0;
    // The <= also visits an empty last row after a trailing newline, matching the line count
    // above; the loop ends once start is one past the size.
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      const std::string_view row = text.substr(start, end - start);
      const float width = atlas.MeasureWidth(row, pixelHeight);
      float pen = x;
      if (align == TextAlign::Center) pen -= width * 0.5f;
      if (align == TextAlign::Right) pen -= width;
      const float baseline = top - pixelHeight * static_cast<float>(line) - atlas.Ascent() * k;
      for (char c : row) {
        const Glyph& g = atlas.GlyphOf(c);
        if (g.width > 0 && g.height > 0) {
          UiQuad q;
          q.x0 = pen + g.xoff * k + dx;
          q.x1 = q.x0 + g.width * k;
          q.y1 = baseline - g.yoff * k + dy;
          q.y0 = q.y1 - g.height * k;
          q.u0 = g.rect.u0;
          q.v0 = g.rect.v0;
          q.u1 = g.rect.u1;
          q.v1 = g.rect.v1;
          q.color = col;
          out.push_back(q);
        }
        pen += g.advance * k;
      }
      start = end + 1;
      ++line;
    }
  };
  // The rim is five dark copies laid down before the face, so an outlined text costs six times the
  // quads. At a height of 40 the offset is 2.2 pixels, and it never falls below one. The rim's
  // alpha follows the text's, so both fade together.
  if (outline) {
    const float o = std::max(1.0f, pixelHeight * 0.055f);
    const host::Color dark{0.08f, 0.06f, 0.12f, color.a * 0.85f};
    emit(-o, -o, dark);
    emit(o, -o, dark);
    emit(-o, o, dark);
    emit(o, o, dark);
    emit(0, -o * 1.6f, dark);
  }
  emit(0, 0, color);
}

void AppendSprite(const Atlas& atlas, const host::Sprite& name, Rect r, host::Color color, float scale, bool flipX,
                  bool flipY, std::vector<UiQuad>& out) {
  const Sprite* s = atlas.FindSprite(name.name);
  // An unknown sprite name is drawn as a plain rectangle in the element's colour.
  if (!s) s = &atlas.White();
  if (s->border <= 0) {
    UiQuad q{r.x0, r.y0, r.x1, r.y1, s->rect.u0, s->rect.v0, s->rect.u1, s->rect.v1, color};
    if (flipX) std::swap(q.u0, q.u1);
    if (flipY) std::swap(q.v0, q.v1);
    out.push_back(q);
    return;
  }
  // Nine slices: corners keep their size (scaled with the UI), edges and centre stretch.
  const float b = std::min({static_cast<float>(s->border) * scale * 0.5f, (r.x1 - r.x0) * 0.5f, (r.y1 - r.y0) * 0.5f});
  // The texture side keeps the full border even when b was limited, so a squeezed corner shrinks
  // and is not cut off.
  const float bu = static_cast<float>(s->border) / Atlas::kSize;
  const float xs[4] = {r.x0, r.x0 + b, r.x1 - b, r.x1};
  // Listed downwards because v0 belongs to a quad's upper edge, y1.
  const float ys[4] = {r.y1, r.y1 - b, r.y0 + b, r.y0};  // top to bottom
  const float us[4] = {s->rect.u0, s->rect.u0 + bu, s->rect.u1 - bu, s->rect.u1};
  const float vs[4] = {s->rect.v0, s->rect.v0 + bu, s->rect.v1 - bu, s->rect.v1};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      if (xs[i + 1] <= xs[i] || ys[j] <= ys[j + 1]) continue;
      out.push_back({xs[i], ys[j + 1], xs[i + 1], ys[j], us[i], vs[j], us[i + 1], vs[j + 1], color});
    }
}

// Has to split lines, align and scale exactly as AppendText does, or the area that hides world
// labels drifts from the letters drawn. The rim is not counted, and an empty text gives a
// rectangle of no width and one line's height.
Rect TextRect(const ScreenText& text, const Screen& s) {
  const host::Vec3 p = PointOf(text.pixelPlaced, text.screenPixel, text.anchor, text.position, s);
  const float h = FontSized(text, text.fontSize) * s.scale;
  float widest = 0;
  int lines = 0;
  size_t start = 0;
  const std::string_view all = text.text;
  while (start <= all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string_view::npos) end = all.size();
    widest = std::max(widest, Atlas::Get().MeasureWidth(all.substr(start, end - start), h));
    ++lines;
    start = end + 1;
  }
  float x0 = p.x;
  if (text.alignment == TextAlign::Center) x0 -= widest * 0.5f;
  if (text.alignment == TextAlign::Right) x0 -= widest;
  const float half = h * static_cast<float>(lines) * 0.5f;
  return {x0, p.y - half, x0 + widest, p.y + half};
}

}  // namespace

// --- components ---

host::Vec3 ScreenText::ScreenPosition() const {
  return PointOf(pixelPlaced, screenPixel, anchor, position, CurrentScreen());
}
// From here on anchor and position are ignored, until pixelPlaced is cleared again. A pixel-placed
// element also stops hiding the world labels behind it.
void ScreenText::SetScreenPosition(host::Vec3 pixels) {
  pixelPlaced = true;
  screenPixel = {pixels.x, pixels.y, 0};
}
host::Vec3 ScreenImage::ScreenPosition() const {
  return PointOf(pixelPlaced, screenPixel, anchor, position, CurrentScreen());
}
void ScreenImage::SetScreenPosition(host::Vec3 pixels) {
  pixelPlaced = true;
  screenPixel = {pixels.x, pixels.y, 0};
}
host::Vec3 Button::ScreenPosition() const {
  return PointOf(pixelPlaced, screenPixel, anchor, position, CurrentScreen());
}
void Button::SetScreenPosition(host::Vec3 pixels) {
  pixelPlaced = true;
  screenPixel = {pixels.x, pixels.y, 0};
}

// Code that finds fields by their registered names depends on these strings, so changing one
// breaks such lookups even when the C++ member stays the same.
void ScreenText::Reflect(host::TypeBuilder<ScreenText>& t) {
  t.Field("text", &ScreenText::text)
      .Field("position", &ScreenText::position)
      .Field("anchor", &ScreenText::anchor)
      .Field("pixelPlaced", &ScreenText::pixelPlaced)
      .Field("screenPixel", &ScreenText::screenPixel)
      .Field("fontSize", &ScreenText::fontSize)
      .Field("color", &ScreenText::color)
      .Field("alignment", &ScreenText::alignment)
      .Field("outline", &ScreenText::outline)
      .Field("sortOrder", &ScreenText::sortOrder)
      .Property("ScreenPosition", &ScreenText::ScreenPosition);
}
void WorldText::Reflect(host::TypeBuilder<WorldText>& t) {
  t.Field("text", &WorldText::text)
      .Field("size", &WorldText::size)
      .Field("color", &WorldText::color)
      .Field("offset", &WorldText::offset)
      .Field("outline", &WorldText::outline);
}
void ScreenImage::Reflect(host::TypeBuilder<ScreenImage>& t) {
  t.Field("sprite", &ScreenImage::sprite)
      .Names(host::AssetKind::Sprite)
      .Field("position", &ScreenImage::position)
      .Field("anchor", &ScreenImage::anchor)
      .Field("pixelPlaced", &ScreenImage::pixelPlaced)
      .Field("screenPixel", &ScreenImage::screenPixel)
      .Field("size", &ScreenImage::size)
      .Field("color", &ScreenImage::color)
      .Field("sortOrder", &ScreenImage::sortOrder)
      .Field("flipX", &ScreenImage::flipX)
      .Field("flipY", &ScreenImage::flipY)
      .Property("ScreenPosition", &ScreenImage::ScreenPosition);
}
// pressed and clicks are state that UiSystem writes while handling taps.
void Button::Reflect(host::TypeBuilder<Button>& t) {
  t.Field("position", &Button::position)
      .Field("anchor", &Button::anchor)
      .Field("pixelPlaced", &Button::pixelPlaced)
      .Field("screenPixel", &Button::screenPixel)
      .Field("size", &Button::size)
      .Field("target", &Button::target)
      .Field("method", &Button::method)
      .Field("interactable", &Button::interactable)
      .Field("pressed", &Button::pressed)
      .Field("clicks", &Button::clicks)
      .Method("Click", &Button::Click)
      .Property("ScreenPosition", &Button::ScreenPosition);
}

// Presses the button from code at once, without the wait for the frame hooks that a real tap has.
// UiSystem still refuses it when the button is not live or not interactable.
void Button::Click() {
  if (!Engine::HasCurrent()) return;
  if (UiSystem* ui = Engine::Current().Find<UiSystem>()) ui->Click(*this);
}

HOST_REGISTER_COMPONENT(ScreenText)
HOST_REGISTER_COMPONENT(WorldText)
HOST_REGISTER_COMPONENT(ScreenImage)
HOST_REGISTER_COMPONENT(Button)

// --- the subsystem ---

// The engine owns its subsystems and detaches them before it goes, so there is nothing of
// the engine's to undo here (its input may already be gone).
UiSystem::~UiSystem() = default;

void UiSystem::Attach(Scene& scene) {
  // The scene is built before the subsystem watches it: take in what it already holds.
  scene.ForEachComponent(
      [](host::Component& c) {
        return KindCast<ScreenText>(&c) || KindCast<WorldText>(&c) || KindCast<ScreenImage>(&c) || KindCast<Button>(&c);
      },
      [this](host::Component& c) { OnComponentAdded(c); });
  // Buttons take presses from the input of the engine this subsystem belongs to.
  if (!Engine::HasCurrent() || Engine::Current().Find<UiSystem>() != this) return;
  // A system that the current engine does not hold stops before this: it still lists components
  // and can build quads, but takes no presses.
  engine_ = &Engine::Current();
  engine_->Input().pressTaker = this;
}

void UiSystem::Detach(Scene& /*scene*/) {
  // The refs and lists point into the scene being left, so they are emptied even when no engine
  // was ever taken.
  pressed_.Reset();
  clickPending_.Reset();
  texts_.clear();
  worldTexts_.clear();
  images_.clear();
  buttons_.clear();
  // The stored engine is compared with the current one before its input is touched, as it may no
  // longer be there.
  if (engine_ && Engine::HasCurrent() && &Engine::Current() == engine_) {
    InputState& in = engine_->Input();
    // Another press taker may have been set since Attach, and that one is left in place.
    if (in.pressTaker == this) in.pressTaker = nullptr;
    in.pressTaken = false;
  }
}

void UiSystem::OnComponentAdded(host::Component& c) {
  // Template objects never enter the lists, so they are neither drawn nor tapped. Nothing here
  // checks for duplicates: a component reported twice would be drawn twice.
  if (c.Object().IsTemplate()) return;
  if (auto* t = KindCast<ScreenText>(&c)) texts_.push_back(t);
  else if (auto* w = KindCast<WorldText>(&c)) worldTexts_.push_back(w);
  else if (auto* i = KindCast<ScreenImage>(&c)) images_.push_back(i);
  else if (auto* b = KindCast<Button>(&c)) buttons_.push_back(b);
}

void UiSystem::OnComponentRemoved(host::Component& c) {
  // The component's kind need not be known, since Erase ignores one that its list does not hold.
  Erase(texts_, c);
  Erase(worldTexts_, c);
  Erase(images_, c);
  Erase(buttons_, c);
}

void UiSystem::ScreenSize(int& w, int& h) const {
  const Screen s = CurrentScreen();
  w = s.w;
  h = s.h;
}

Rect UiSystem::RectOf(const ScreenImage& image) const {
  const Screen s = CurrentScreen();
  return CentredRect(image.ScreenPosition(), Sized(image, image.size), s.scale);
}

void UiSystem::SetSafeInsets(SafeInsets insets) { insets_ = insets; }
const SafeInsets& UiSystem::Insets() const { return insets_; }

Rect UiSystem::RectOf(const Button& button) const {
  const Screen s = CurrentScreen();
  Rect r = CentredRect(button.ScreenPosition(), Sized(button, button.size), s.scale);
  // A button without a size of its own takes its image's rectangle. With no image either, it stays
  // a point that the minimum below widens.
  if (button.size.x <= 0 || button.size.y <= 0) {
    if (auto* image = button.Object().GetComponent<ScreenImage>()) r = RectOf(*image);
  }
  // A finger needs room: a small button still takes taps in the minimum touch size.
  const float cx = (r.x0 + r.x1) * 0.5f, cy = (r.y0 + r.y1) * 0.5f;
  // Grows evenly around the centre: with a minimum of 48, a button 30 x 60 pixels takes taps over
  // 48 x 60.
  const float hw = std::max((r.x1 - r.x0) * 0.5f, minTouchPixels_ * 0.5f);
  const float hh = std::max((r.y1 - r.y0) * 0.5f, minTouchPixels_ * 0.5f);
  return {cx - hw, cy - hh, cx + hw, cy + hh};
}

Rect UiSystem::RectOf(const ScreenText& text) const { return TextRect(text, CurrentScreen()); }

// Returns true when a button took the press. Buttons that are not live or not interactable are
// passed over, so the press can reach one beneath them.
bool UiSystem::TakePress(host::Vec3 at) {
  // The topmost live button under the press takes it (later in the list draws on top).
  for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) {
    Button* b = *it;
    if (!Live(b) || !b->interactable) continue;
    if (RectOf(*b).Contains(at)) {
      pressed_ = host::Ref<Button>(b);
      b->pressed = true;
      return true;
    }
  }
  return false;
}

void UiSystem::ReleaseTaken(host::Vec3 at) {
  // The ref is emptied before anything else, so a release ends the press even when its button has
  // gone in the meantime.
  Button* b = pressed_.Get();
  pressed_.Reset();
  if (!b) return;
  b->pressed = false;
  // A tap counts when it ends on the button it started on, and the button is still there.
  if (Live(b) && b->interactable && RectOf(*b).Contains(at)) clickPending_ = host::Ref<Button>(b);
}

void UiSystem::AfterFrameHooks(Scene& /*scene*/, float /*dt*/) {
  // Taps are delivered inside a frame, after the game's own frame hooks.
  if (Button* b = clickPending_.Get()) {
    // Cleared before the call so that one tap runs its operation once. The button is checked again
    // because the game's hooks may have disabled it since the release.
    clickPending_.Reset();
    if (Live(b) && b->interactable) Invoke(*b);
  }
}

bool UiSystem::Click(Button& button) {
  if (!Live(&button) || !button.interactable) return false;
  return Invoke(button);
}

// Returns true when the operation was called. A missing target, an unknown name or an operation
// with parameters is logged with the button's path and leaves clicks as it was.
bool UiSystem::Invoke(Button& button) {
  host::Component* target = button.target.Get();
  auto report = [&](std::string_view why) {
    if (engine_) engine_->WriteLog("button " + button.Object().Path() + ": " + std::string(why));
  };
  if (!target) {
    report("has no target component");
    return false;
  }
  // The operation is looked up by name at each tap, so a misspelt one shows up here in the log and
  // not when the button is built.
  const host::MethodDesc* m = target->Type().FindMethod(button.method);
  if (!m) {
    report("its target " + std::string(target->TypeName()) + " has no operation \"" + button.method + "\"");
    return false;
  }
  if (!m->params.empty()) {
    report("operation \"" + button.method + "\" needs arguments, a button passes none");
    return false;
  }
  // Counted before the call, so the operation already sees its own click. The button is not
  // touched after the call, which may remove it.
  ++button.clicks;
  static const std::vector<host::Value> kNoArgs;
  m->invoke(target, kNoArgs);
  return true;
}

// Appends to out without clearing it: world labels first, then the screen elements, which
// therefore lie over them. Although const, it refills the shared lists occluders_ and order_, so
// two calls must not run at the same time.
void UiSystem::BuildQuads(int screenWidth, int screenHeight, const WorldProjector* projector,
                          std::vector<UiQuad>& out) const {
  const Atlas& atlas = Atlas::Get();
  const float scale = UiScale(screenWidth, screenHeight);
  // The size comes from the caller and not from the input state, so the layout fits whatever size
  // is being drawn.
  Screen screen{screenWidth, screenHeight, scale, insets_};
  // What the world labels go under: every screen element drawn this frame (code-placed ones,
  // the joystick, are left out: they follow the finger and would blank labels as it passes).
  occluders_.clear();
  // An image that is almost fully transparent does not hide labels.
  for (const ScreenImage* i : images_)
    if (Live(i) && !i->pixelPlaced && i->color.a > 0.05f)
      occluders_.push_back(CentredRect(PointOf(false, {}, i->anchor, i->position, screen), Sized(*i, i->size), scale));
  for (const ScreenText* t : texts_)
    if (Live(t) && !t->text.empty() && !t->pixelPlaced) occluders_.push_back(TextRect(*t, screen));
  // Without a projector the world labels are left out and the screen elements are still drawn.
  if (projector) {
    for (const WorldText* w : worldTexts_) {
      if (!Live(w) || w->text.empty() || w->hiddenInWorld) continue;
      // ppu turns the label's world size into pixels: size 0.5 at 60 gives 30. On a 720-pixel
      // short side the height drawn stops at 72.
      float x = 0, y = 0, ppu = 0;
      if (!projector->Project(w->Object().Position() + w->offset, x, y, ppu)) continue;
      // The object's scale sizes the label too, so a popping animation shows.
      const float h = w->size * std::fabs(w->Object().LossyScale().y) * ppu;
      if (h < 2.0f) continue;  // too far away to read
      // Close up a label stops growing, so a sign by the camera does not fill the screen.
      const size_t first = out.size();
      AppendText(atlas, w->text, x, y, std::min(h, 72.0f * scale), TextAlign::Center, w->color, w->outline, out);
      // Letters (and their rims) that fall on a screen element are left out.
      size_t kept = first;
      // Packs the visible letters towards first in place. kept never passes q, so no quad is
      // overwritten before it is read, and the resize drops the rest.
      for (size_t q = first; q < out.size(); ++q) {
        bool hidden = false;
        for (const Rect& r : occluders_) hidden = hidden || Overlaps(out[q], r);
        if (!hidden) out[kept++] = out[q];
      }
      out.resize(kept);
    }
  }
  // Screen elements by sortOrder, then scene order; an insertion sort over a reused list.
  order_.clear();
  // The static_cast holds only while order_ contains nothing but texts and images; another kind of
  // element needs its own branch here and in the drawing loop.
  auto sortKey = [](const host::Component* c) {
    if (auto* t = dynamic_cast<const ScreenText*>(c)) return t->sortOrder;
    return static_cast<const ScreenImage*>(c)->sortOrder;
  };
  // Images go in before texts, so with equal sortOrder a text lies over an image.
  for (const ScreenImage* i : images_)
    if (Live(i)) order_.push_back(i);
  for (const ScreenText* t : texts_)
    if (Live(t) && !t->text.empty()) order_.push_back(t);
  for (size_t i = 1; i < order_.size(); ++i) {
    const host::Component* c = order_[i];
    const int key = sortKey(c);
    size_t j = i;
    // The strict > keeps equal keys in the order they were added: keys 5, 0, 0 become 0, 0, 5 with
    // the two zeros not swapped.
    while (j > 0 && sortKey(order_[j - 1]) > key) {
      order_[j] = order_[j - 1];
      --j;
    }
    order_[j] = c;
  }
  for (const host::Component* c : order_) {
    if (auto* t = dynamic_cast<const ScreenText*>(c)) {
      const host::Vec3 p = PointOf(t->pixelPlaced, t->screenPixel, t->anchor, t->position, screen);
      AppendText(atlas, t->text, p.x, p.y, FontSized(*t, t->fontSize) * scale, t->alignment, t->color, t->outline, out);
    } else {
      auto* i = static_cast<const ScreenImage*>(c);
      const host::Vec3 p = PointOf(i->pixelPlaced, i->screenPixel, i->anchor, i->position, screen);
      AppendSprite(atlas, i->sprite, CentredRect(p, Sized(*i, i->size), scale), i->color, scale, i->flipX, i->flipY,
                   out);
    }
  }
}

ENGINE_REGISTER_SUBSYSTEM(40, UiSystem)

}  // namespace engine::ui
