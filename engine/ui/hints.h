#pragma once
// The first minute of play, as rules over what the player does, with no drawing in them:
// when the drag hint shows, when the market and island markers point, and where a price
// label that would leave the screen goes instead. The player HUD draws what these say.
#include "engine/ui/ui.h"
#include "host/host.h"

namespace engine::ui {

class FirstMinute {
 public:
  static constexpr float kLearnedDistance = 3.0f;  // world units walked: the drag is learned
  static constexpr float kIdleSeconds = 8.0f;      // standing still this long before a sale

  // freshStore: nothing was ever kept (a new player); soldBefore: the kept progress shows
  // a sale (money, a better shovel or a bought island).
  void Begin(bool freshStore, bool soldBefore, host::Vec3 digger);

  struct Frame {
    float dt = 0;           // game time: a paused game is not idle
    bool pointerDown = false;
    host::Vec3 digger;
    float money = 0, stones = 0;
    bool islandAffordable = false;
  };
  void Update(const Frame& f);

  bool ShowDragHint() const { return (fresh_ && !learned_) || idleHint_; }
  bool PointToMarket() const { return !sold_ && carrying_; }
  bool PointToIsland() const { return affordable_; }
  bool Sold() const { return sold_; }
  float IdleSeconds() const { return idle_; }

 private:
  bool fresh_ = false, learned_ = false, sold_ = false, carrying_ = false, affordable_ = false;
  bool idleHint_ = false;
  bool started_ = false;
  host::Vec3 start_, last_;
  float lastMoney_ = 0;
  float idle_ = 0;
};

// Where a label goes on screen. inFront: the point is in front of the camera; (x, y) its
// screen pixel; halfW, halfH the label's half size; safe the part of the screen labels keep
// inside. A label wholly inside stays where it is (onEdge false). Otherwise it is pulled in
// toward the safe area's centre until it fits, and arrow is the unit screen direction from
// there toward the point (for a point behind the camera, the way to turn).
struct EdgePlacement {
  bool onEdge = false;
  float x = 0, y = 0;
  float arrowX = 0, arrowY = 0;
};
EdgePlacement PlaceOnScreen(bool inFront, float x, float y, float halfW, float halfH, const Rect& safe);

// Moves an edge placement (half size halfW x halfH) along its edge, alternately one way and
// the other, until it overlaps none of the `count` rectangles already placed, keeping inside
// safe; gives up after a few steps (then it stays where it overlaps least far out).
void KeepApart(const Rect* placed, size_t count, EdgePlacement& e, float halfW, float halfH, const Rect& safe);

// The arrow sprite and mirroring for a direction: one of eight.
struct ArrowLook {
  const char* sprite;
  bool flipX, flipY;
};
ArrowLook ArrowFor(float dx, float dy);

}  // namespace engine::ui
