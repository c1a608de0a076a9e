#pragma once
// Keeps a slow device playable: watches the frames' wall times and steps the picture's
// quality down a ladder while frames stay slow (first the multisampling, then the share of
// the screen's resolution the 3D scene is drawn at), and back up once they have been fast
// for a while. A level that proved too slow right after being raised is retried only after
// twice as long, so the picture does not flicker between two levels.
#include <vector>

namespace engine::render {

// The pixel ratio to size a drawing buffer of cssWidth x cssHeight CSS pixels with, on a
// screen of devicePixelRatio: at most kMaxPixelRatio, and no more than kPixelBudget pixels
// in all. A phone at ratio 3 would otherwise draw 2.25 times the pixels of ratio 2, for a
// picture few can tell apart.
constexpr double kMaxPixelRatio = 2;
constexpr double kPixelBudget = 2.1e6;  // about a 1080p screen
double DrawingRatio(double devicePixelRatio, double cssWidth, double cssHeight);

class FrameQuality {
 public:
  struct Level {
    int samples = 0;   // multisampling
    float scale = 1;   // the scene's share of the screen's resolution
    bool operator==(const Level&) const = default;
  };

  // Frames slower than this on average over a window step down; faster, they count toward
  // stepping up.
  static constexpr float kSlowFrame = 1.0f / 30.0f;
  static constexpr float kFastFrame = 1.0f / 50.0f;
  // Frames are judged a second at a time; gaps longer than kIgnoredGap (a hidden tab, a
  // debugger) are not frames.
  static constexpr float kWindow = 1.0f;
  static constexpr float kIgnoredGap = 0.5f;
  static constexpr int kFastWindowsToRise = 3;
  static constexpr int kMaxFastWindowsToRise = 48;

  // samples: the multisampling asked for at the best level.
  explicit FrameQuality(int samples);

  // Records one frame's wall time; true when the level changed with it.
  bool Record(float seconds);
  Level Current() const { return ladder_[index_]; }
  int Index() const { return index_; }
  int Levels() const { return static_cast<int>(ladder_.size()); }

 private:
  std::vector<Level> ladder_;  // best first
  int index_ = 0;
  float windowTime_ = 0;
  int windowFrames_ = 0;
  int fastWindows_ = 0;
  int fastWindowsToRise_ = kFastWindowsToRise;
  bool justRose_ = false;  // the last change was a step up, not yet judged
};

}  // namespace engine::render
