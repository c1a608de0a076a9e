/*
 * Feeds browser events into the engine's InputState and keeps the canvas's drawing size in step
 * with its layout. The Emscripten callbacks get the BrowserPage back through their user pointer
 * and hand it plain phases and CSS coordinates. Pointer events reach the input at once, converted
 * by Pixel with the sizes the last BeginFrame stored, while keys only set flags that the next
 * BeginFrame turns into axes. Finger and mouse share one pointer, so touchHeld_ and mouseHeld_ are
 * never both true.
 */
#include "engine/web/browser_page.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/render/frame_quality.h"
#include "engine/scenefile/field_json.h"

// clang-format off
EM_JS(void, digger_console_line, (const char* text, int warning), {
  var line = UTF8ToString(text);
  if (warning) console.warn(line); else console.info(line);
});
// The safe area's insets in CSS pixels, read from the page's probe element (its padding is
// env(safe-area-inset-*)); zeros without one.
EM_JS(void, digger_safe_area, (double* out), {
  var probe = document.getElementById("safe-area-probe");
  var s = probe ? getComputedStyle(probe) : null;
  var px = function(v) { var n = parseFloat(v); return isFinite(n) ? n : 0; };
  HEAPF64[out >> 3] = s ? px(s.paddingLeft) : 0;
  HEAPF64[(out >> 3) + 1] = s ? px(s.paddingTop) : 0;
  HEAPF64[(out >> 3) + 2] = s ? px(s.paddingRight) : 0;
  HEAPF64[(out >> 3) + 3] = s ? px(s.paddingBottom) : 0;
});
EM_JS(void, digger_debug_line, (const char* text), { console.debug(UTF8ToString(text)); });

// The canvas's place on the page, for events that arrive on the window (a mouse released
// outside the canvas).
EM_JS(void, digger_canvas_origin, (double* left, double* top), {
  var r = Module["canvas"].getBoundingClientRect();
  HEAPF64[left >> 3] = r.left;
  HEAPF64[top >> 3] = r.top;
});
// clang-format on

namespace engine::web {

namespace {

constexpr const char* kCanvas = "#canvas";

// A cancelled touch counts as Up too, so a gesture the system takes over does not leave the
// pointer held.
BrowserPage::Phase TouchPhase(int type) {
  if (type == EMSCRIPTEN_EVENT_TOUCHSTART) return BrowserPage::Phase::Down;
  if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) return BrowserPage::Phase::Move;
  return BrowserPage::Phase::Up;
}

EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void* user) {
  auto* page = static_cast<BrowserPage*>(user);
  for (int i = 0; i < e->numTouches; ++i) {
    const EmscriptenTouchPoint& t = e->touches[i];
    // The list also holds fingers the event is not about. On a start or end those are skipped, or
    // a second finger lifting would release the first.
    if (t.isChanged) page->Touch(TouchPhase(type), t.identifier, t.targetX, t.targetY);
    else if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) page->Touch(BrowserPage::Phase::Move, t.identifier, t.targetX, t.targetY);
  }
  return EM_TRUE;  // no scrolling, zooming or emulated mouse events from this touch
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void* user) {
  // Only the left button presses and releases; a move passes whatever its button field says.
  if (e->button != 0 && type != EMSCRIPTEN_EVENT_MOUSEMOVE) return EM_FALSE;
  double left = 0, top = 0;
  digger_canvas_origin(&left, &top);
  // Moves and releases are heard on the window, so the canvas's corner is subtracted: with the
  // canvas at left 100, clientX 130 gives 30, and a drag out to 90 gives -10.
  const double x = e->clientX - left, y = e->clientY - top;
  auto* page = static_cast<BrowserPage*>(user);
  if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) page->Mouse(BrowserPage::Phase::Down, x, y);
  else if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) page->Mouse(BrowserPage::Phase::Move, x, y);
  else page->Mouse(BrowserPage::Phase::Up, x, y);
  return type == EMSCRIPTEN_EVENT_MOUSEDOWN;
}

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* e, void* user) {
  // The code names the key's physical place, so WASD keeps its shape on other keyboard layouts.
  static_cast<BrowserPage*>(user)->Key(e->code, type == EMSCRIPTEN_EVENT_KEYDOWN);
  return EM_FALSE;  // the page's own keys keep working
}

EM_BOOL OnBlur(int, const EmscriptenFocusEvent*, void* user) {
  static_cast<BrowserPage*>(user)->Blur();
  return EM_FALSE;
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* user) {
  if (e->hidden) static_cast<BrowserPage*>(user)->Blur();
  return EM_FALSE;
}

}  // namespace

BrowserPage::BrowserPage(InputState& input) : input_(input) {
  emscripten_set_touchstart_callback(kCanvas, this, EM_FALSE, OnTouch);
  emscripten_set_touchmove_callback(kCanvas, this, EM_FALSE, OnTouch);
  emscripten_set_touchend_callback(kCanvas, this, EM_FALSE, OnTouch);
  emscripten_set_touchcancel_callback(kCanvas, this, EM_FALSE, OnTouch);
  emscripten_set_mousedown_callback(kCanvas, this, EM_FALSE, OnMouse);
  emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, OnMouse);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, OnMouse);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, OnKey);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, OnKey);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, OnBlur);
  emscripten_set_visibilitychange_callback(this, EM_FALSE, OnVisibility);
  // Until the sizes are set, Pixel would map every event to (0, 0).
  BeginFrame();
}

// Removes every handler set through Emscripten's HTML5 API, also those registered elsewhere, so
// none keeps a pointer to this object.
BrowserPage::~BrowserPage() { emscripten_html5_remove_all_event_listeners(); }

void BrowserPage::BeginFrame() {
  double cssW = 0, cssH = 0;
  emscripten_get_element_css_size(kCanvas, &cssW, &cssH);
  const double ratio = render::DrawingRatio(emscripten_get_device_pixel_ratio(), cssW, cssH);
  // A canvas without layout still gets a 1 x 1 buffer.
  const int w = std::max(1, static_cast<int>(std::lround(cssW * ratio)));
  const int h = std::max(1, static_cast<int>(std::lround(cssH * ratio)));
  // Setting a canvas's size clears it even when the numbers are the same, so it is done only on a
  // change.
  if (w != width_ || h != height_) {
    emscripten_set_canvas_element_size(kCanvas, w, h);
    width_ = w;
    height_ = h;
  }
  // At least 1, because Pixel and the inset scaling divide by these.
  cssWidth_ = cssW > 0 ? cssW : 1;
  cssHeight_ = cssH > 0 ? cssH : 1;
  ratio_ = ratio;
  // The insets change with the phone's turn; reading styles costs, so twice a second.
  if (--framesToInsets_ <= 0) {
    // The counter starts at 0, so the first call reads the insets and then every 30th does.
    framesToInsets_ = 30;
    double css[4] = {0, 0, 0, 0};
    digger_safe_area(css);
    const double kx = width_ / cssWidth_, ky = height_ / cssHeight_;
    safeArea_ = {static_cast<float>(css[0] * kx), static_cast<float>(css[1] * ky), static_cast<float>(css[2] * kx),
                 static_cast<float>(css[3] * ky)};
  }
  input_.screenWidth = width_;
  input_.screenHeight = height_;
  // Opposite keys cancel: right alone gives 1, left alone -1, both 0.
  input_.SetAxis("Horizontal", static_cast<float>(right_ - left_));
  input_.SetAxis("Vertical", static_cast<float>(up_ - down_));
}

// With a 400 x 800 CSS canvas drawn at 800 x 1600, (100, 200) becomes (200, 1200). Points outside
// the canvas are not clamped.
host::Vec3 BrowserPage::Pixel(double cssX, double cssY) const {
  const double x = cssX * width_ / cssWidth_;
  const double y = height_ - cssY * height_ / cssHeight_;  // the engine's screen runs y up
  return {static_cast<float>(x), static_cast<float>(y), 0};
}

void BrowserPage::Touch(Phase phase, long identifier, double cssX, double cssY) {
  if (phase == Phase::Down) {
    if (touchHeld_) return;  // a second finger
    // The finger takes over from a held mouse: its press is ended at the last pointer position
    // first, so the input gets a release before the new press.
    if (mouseHeld_) {
      mouseHeld_ = false;
      input_.ReleasePointer(input_.pointerPosition);
    }
    touchHeld_ = true;
    touchId_ = identifier;
    input_.PressPointer(Pixel(cssX, cssY));
    return;
  }
  // Drops other fingers, and also the held finger once Blur has let go of it. A finger already
  // resting on the canvas does not take over; it must touch down anew.
  if (!touchHeld_ || identifier != touchId_) return;
  if (phase == Phase::Move) {
    input_.MovePointer(Pixel(cssX, cssY));
  } else {
    touchHeld_ = false;
    input_.ReleasePointer(Pixel(cssX, cssY));
  }
}

// Moves count only during a press, so hovering does not move the pointer.
void BrowserPage::Mouse(Phase phase, double cssX, double cssY) {
  if (touchHeld_) return;
  if (phase == Phase::Down) {
    mouseHeld_ = true;
    input_.PressPointer(Pixel(cssX, cssY));
  } else if (mouseHeld_ && phase == Phase::Move) {
    input_.MovePointer(Pixel(cssX, cssY));
  } else if (mouseHeld_ && phase == Phase::Up) {
    mouseHeld_ = false;
    input_.ReleasePointer(Pixel(cssX, cssY));
  }
}

// Auto-repeated keydowns just set the same flag again, and other keys change nothing.
void BrowserPage::Key(std::string_view code, bool down) {
  if (code == "ArrowLeft" || code == "KeyA") left_ = down;
  else if (code == "ArrowRight" || code == "KeyD") right_ = down;
  else if (code == "ArrowUp" || code == "KeyW") up_ = down;
  else if (code == "ArrowDown" || code == "KeyS") down_ = down;
}

// Key releases that happen while the page is away do not arrive here, so the flags are cleared
// now. Hiding a tab can bring both a blur and a visibility event; the second finds nothing held
// and sends no second release.
void BrowserPage::Blur() {
  pageLeft_ = true;
  left_ = right_ = up_ = down_ = false;
  if (touchHeld_ || mouseHeld_) input_.ReleasePointer(input_.pointerPosition);
  touchHeld_ = mouseHeld_ = false;
}

void ConsoleLine(std::string_view line, bool warning) {
  // A string_view need not end in a zero byte, which UTF8ToString reads up to, hence the copy.
  const std::string text(line);
  digger_console_line(text.c_str(), warning ? 1 : 0);
}

void DebugLine(std::string_view line) {
  const std::string text(line);
  digger_debug_line(text.c_str());
}

void ConsoleAnalytics::ReportGameStart(std::string_view level) {
  // Pairs led by strings make this a JSON object, and dump escapes quotes in the level's name.
  ConsoleLine("analytics " + nlohmann::json{{"event", "game_start"}, {"level", std::string(level)}}.dump());
}

void ConsoleAnalytics::ReportGameEnd(float score) {
  ConsoleLine("analytics " + nlohmann::json{{"event", "game_end"}, {"score", FloatJson(score)}}.dump());
}

}  // namespace engine::web
