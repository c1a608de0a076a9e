#include "engine/ui/hints.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {

namespace {

float Flat(host::Vec3 a, host::Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

}  // namespace

void FirstMinute::Begin(bool freshStore, bool soldBefore, host::Vec3 digger) {
  *this = FirstMinute();
  fresh_ = freshStore;
  sold_ = soldBefore;
  start_ = last_ = digger;
}

void FirstMinute::Update(const Frame& f) {
  if (!started_) {
    started_ = true;
    lastMoney_ = f.money;
  }
  // Only coins from the market raise the money.
  if (f.money > lastMoney_ + 1e-4f) sold_ = true;
  lastMoney_ = f.money;
  if (Flat(f.digger, start_) >= kLearnedDistance) learned_ = true;

  const bool moved = Flat(f.digger, last_) > 1e-3f;
  last_ = f.digger;
  if (f.pointerDown || moved || sold_) {
    idle_ = 0;
    // The idle hint stays up until the player walks again.
    if (moved || sold_) idleHint_ = false;
  } else if (f.dt > 0) {
    idle_ += f.dt;
    if (idle_ >= kIdleSeconds) idleHint_ = true;
  }
  carrying_ = f.stones >= 1;
  affordable_ = f.islandAffordable;
}

EdgePlacement PlaceOnScreen(bool inFront, float x, float y, float halfW, float halfH, const Rect& safe) {
  EdgePlacement p;
  if (inFront && x - halfW >= safe.x0 && x + halfW <= safe.x1 && y - halfH >= safe.y0 && y + halfH <= safe.y1) {
    p.x = x;
    p.y = y;
    return p;
  }
  p.onEdge = true;
  const float cx = (safe.x0 + safe.x1) * 0.5f, cy = (safe.y0 + safe.y1) * 0.5f;
  float dx = x - cx, dy = y - cy;
  // Behind the camera the projection mirrors: the point lies the other way.
  if (!inFront) {
    dx = -dx;
    dy = -dy;
  }
  if (std::fabs(dx) < 1e-3f && std::fabs(dy) < 1e-3f) dy = -1;  // straight behind: turn round
  // The room the label's centre has on each axis, and how far along the ray it can go.
  const float roomX = std::max(0.0f, (safe.x1 - safe.x0) * 0.5f - halfW);
  const float roomY = std::max(0.0f, (safe.y1 - safe.y0) * 0.5f - halfH);
  float t = 1;
  if (!inFront) t = 1e9f;  // always as far out as it fits
  if (std::fabs(dx) * t > roomX) t = roomX / std::fabs(dx);
  if (std::fabs(dy) * t > roomY) t = roomY / std::fabs(dy);
  p.x = cx + dx * t;
  p.y = cy + dy * t;
  const float len = std::hypot(dx, dy);
  p.arrowX = dx / len;
  p.arrowY = dy / len;
  return p;
}

void KeepApart(const Rect* placed, size_t count, EdgePlacement& e, float halfW, float halfH, const Rect& safe) {
  auto overlaps = [&](float x, float y) {
    for (size_t i = 0; i < count; ++i) {
      const Rect& r = placed[i];
      if (x - halfW < r.x1 && x + halfW > r.x0 && y - halfH < r.y1 && y + halfH > r.y0) return true;
    }
    return false;
  };
  if (!overlaps(e.x, e.y)) return;
  // Along the edge: across the arrow, by a whole label each step.
  const bool sideways = std::fabs(e.arrowX) >= std::fabs(e.arrowY);  // on the left or right edge
  const float step = sideways ? 2 * halfH + 4 : 2 * halfW + 4;
  for (int k = 1; k <= 8; ++k) {
    const float d = step * static_cast<float>((k + 1) / 2) * (k % 2 ? 1.0f : -1.0f);
    float x = e.x, y = e.y;
    if (sideways) y = std::clamp(e.y + d, safe.y0 + halfH, std::max(safe.y0 + halfH, safe.y1 - halfH));
    else x = std::clamp(e.x + d, safe.x0 + halfW, std::max(safe.x0 + halfW, safe.x1 - halfW));
    if (!overlaps(x, y)) {
      e.x = x;
      e.y = y;
      return;
    }
  }
}

ArrowLook ArrowFor(float dx, float dy) {
  // Eight sectors of 45 degrees, from right counter-clockwise.
  const float a = std::atan2(dy, dx);
  int k = static_cast<int>(std::lround(a / 0.78539816f));
  k = ((k % 8) + 8) % 8;
  switch (k) {
    case 0: return {"arrow_right", false, false};
    case 1: return {"arrow_up_right", false, false};
    case 2: return {"arrow_up", false, false};
    case 3: return {"arrow_up_right", true, false};
    case 4: return {"arrow_right", true, false};
    case 5: return {"arrow_up_right", true, true};
    case 6: return {"arrow_up", false, true};
    default: return {"arrow_up_right", false, true};
  }
}

}  // namespace engine::ui
