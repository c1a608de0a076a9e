/*
 * Limits the size of the drawing buffer and moves an index along a ladder of quality levels,
 * judging the mean frame time of one window after another.
 */
#include "engine/render/frame_quality.h"

#include <algorithm>
#include <cmath>

namespace engine::render {

double DrawingRatio(double devicePixelRatio, double cssWidth, double cssHeight) {
  double ratio = std::isfinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1;
  ratio = std::min(ratio, kMaxPixelRatio);
  const double area = cssWidth * cssHeight;
  // 1920 x 1080 at ratio 2 would be 8.3 million pixels, so the ratio drops to about 1.006.
  if (std::isfinite(area) && area > 0 && area * ratio * ratio > kPixelBudget) ratio = std::sqrt(kPixelBudget / area);
  return ratio;
}

FrameQuality::FrameQuality(int samples) {
  samples = std::max(0, samples);
  // 4 samples give the levels 4, 2 and 0 at full scale, then three smaller scales without
  // multisampling.
  for (int s = samples; s >= 2; s /= 2) ladder_.push_back({s, 1.0f});
  ladder_.push_back({0, 1.0f});
  for (float scale : {0.85f, 0.7f, 0.55f}) ladder_.push_back({0, scale});
}

bool FrameQuality::Record(float seconds) {
  if (!std::isfinite(seconds) || seconds <= 0 || seconds > kIgnoredGap) return false;
  windowTime_ += seconds;
  ++windowFrames_;
  if (windowTime_ < kWindow) return false;
  const float mean = windowTime_ / static_cast<float>(windowFrames_);
  windowTime_ = 0;
  windowFrames_ = 0;
  if (mean > kSlowFrame) {
    fastWindows_ = 0;
    // Slow right after a rise: the wait doubles, 3 windows to 6, up to 48.
    if (justRose_) fastWindowsToRise_ = std::min(fastWindowsToRise_ * 2, kMaxFastWindowsToRise);
    justRose_ = false;
    if (index_ + 1 >= Levels()) return false;
    ++index_;
    return true;
  }
  justRose_ = false;
  if (mean >= kFastFrame) {
    fastWindows_ = 0;
    return false;
  }
  if (++fastWindows_ < fastWindowsToRise_ || index_ == 0) return false;
  fastWindows_ = 0;
  --index_;
  justRose_ = true;
  return true;
}

}  // namespace engine::render
