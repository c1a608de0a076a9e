#pragma once
// The page around the game in a browser: its canvas as the screen, touch and mouse as the
// pointer, keys as the "Horizontal" / "Vertical" axes, and the console for analytics.
//
// The first finger that touches the canvas is the pointer (down, held, up, position in device
// pixels with y up); further fingers are ignored until it lifts. The mouse drives the pointer
// the same way while no finger does. Every event on the canvas is taken from the browser, so
// its own scroll, zoom and pull-to-refresh gestures do not start there.
#include <string_view>

#include "engine/core/engine.h"
#include "engine/ui/ui.h"
#include "host/analytics.h"

namespace engine::web {

class BrowserPage {
 public:
  // Listens to the canvas ("#canvas") and the window's keys.
  explicit BrowserPage(InputState& input);
  ~BrowserPage();
  BrowserPage(const BrowserPage&) = delete;
  BrowserPage& operator=(const BrowserPage&) = delete;

  // Sizes the canvas to its laid-out size times the device's pixel ratio, within a pixel
  // budget (render::DrawingRatio; a turn of the phone is followed), writes that size into the input and feeds the key axes. Call at the
  // start of each frame, before Engine::Frame.
  void BeginFrame();
  int Width() const { return width_; }
  int Height() const { return height_; }
  // The page's safe area (env(safe-area-inset-*) on the page's probe element), in device
  // pixels, as of the last BeginFrame; and the device's pixels per CSS pixel.
  const ui::SafeInsets& SafeArea() const { return safeArea_; }
  double PixelRatio() const { return ratio_; }
  // True once after the player left the page (the tab hidden, the window blurred).
  bool TakeLeft() {
    const bool left = pageLeft_;
    pageLeft_ = false;
    return left;
  }

  // Called by the browser's event callbacks.
  enum class Phase { Down, Move, Up };
  void Touch(Phase phase, long identifier, double cssX, double cssY);
  void Mouse(Phase phase, double cssX, double cssY);
  void Key(std::string_view code, bool down);
  // Leaving the page (another tab, the phone locked) lifts the finger and the keys.
  void Blur();

 private:
  host::Vec3 Pixel(double cssX, double cssY) const;

  InputState& input_;
  int width_ = 0, height_ = 0;
  double cssWidth_ = 1, cssHeight_ = 1;
  bool touchHeld_ = false;
  long touchId_ = 0;
  bool mouseHeld_ = false;
  bool left_ = false, right_ = false, up_ = false, down_ = false;
  bool pageLeft_ = false;
  ui::SafeInsets safeArea_;
  double ratio_ = 1;
  int framesToInsets_ = 0;
};

// Analytics notices as console lines: "analytics {"event":"game_start","level":"1"}".
class ConsoleAnalytics : public host::AnalyticsSink {
 public:
  void ReportGameStart(std::string_view level) override;
  void ReportGameEnd(float score) override;
};

// A line on the browser's console (console.warn when `warning`).
void ConsoleLine(std::string_view line, bool warning = false);
// A diagnostic line on console.debug: kept out of the console's default view.
void DebugLine(std::string_view line);

}  // namespace engine::web
