// The player HUD's frame: the first minute's hints and markers, price labels kept on
// screen, the goal line, and the feedback on money, upgrades and unlocks.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/render/render_model.h"
#include "engine/ui/atlas.h"
#include "engine/ui/player_hud.h"
#include "engine/ui/player_hud_parts.h"
#include "engine/ui/view_projector.h"

namespace engine::ui {

namespace {

constexpr float kPlusSeconds = 1.3f, kShakeSeconds = 0.45f, kBannerSeconds = 2.4f, kNoteSeconds = 3.0f,
                kConfettiSeconds = 1.3f;
constexpr host::Color kGrey{0.45f, 0.46f, 0.5f, 1};
constexpr host::Color kConfettiColours[] = {
    {1, 0.84f, 0.2f, 1}, {0.4f, 0.85f, 1, 1}, {1, 0.45f, 0.5f, 1}, {0.5f, 1, 0.5f, 1}, {1, 1, 1, 1}};

void SetText(ScreenText& t, const char* text) {
  if (t.text != text) t.text.assign(text);
}

// Points an arrow image its way and puts it at a pixel.
void Aim(ScreenImage& arrow, float dx, float dy, float x, float y) {
  const ArrowLook look = ArrowFor(dx, dy);
  if (arrow.sprite.name != look.sprite) arrow.sprite.name = look.sprite;
  arrow.flipX = look.flipX;
  arrow.flipY = look.flipY;
  arrow.SetScreenPosition({x, y, 0});
}

}  // namespace

void PlayerHud::UpdateHints(const GameView& v, float dt, float /*realDt*/) {
  Parts& p = *parts_;
  const InputState& in = engine_->FrameInput();
  const int w = in.screenWidth, h = in.screenHeight;
  const float scale = UiScale(w, h);
  const IslandView* affordable = v.AffordableIsland();
  if (hintsBegun_) hints_.Update({dt, in.pointerDown, v.digger, v.money, v.stones, affordable != nullptr});
  const bool calm = hintsBegun_ && !paused_ && !settingsOpen_;

  // The drag hint: the finger lands on the ring, then drags up and to the right, again and
  // again, for as long as the rule holds.
  shown_.dragHint = calm && hints_.ShowDragHint();
  p.hand->SetActive(shown_.dragHint);
  if (shown_.dragHint) {
    const float t = static_cast<float>(std::fmod(clock_, 1.8) / 1.8);
    const float drag = std::clamp((t - 0.2f) / 0.5f, 0.0f, 1.0f);
    const float ease = drag * drag * (3 - 2 * drag);
    const float fade = t < 0.85f ? 1.0f : std::max(0.0f, 1 - (t - 0.85f) / 0.15f);
    // The fingertip sits near the top of the picture: lift the picture so the tip is on the point.
    p.handImage->position = {ease * 150 - 60, ease * 80 - 52};
    p.handImage->color.a = fade;
    p.handRing->color.a = 0.7f * fade * (t > 0.1f ? 1.0f : t / 0.1f);
  }

  render::RenderModel* model = engine_->Find<render::RenderModel>();
  if (!model) return;
  const ViewProjector projector(model->View(), w, h);
  const Rect safe = SafeRect(w, h);

  // A marker over a world point, bobbing; at the screen's edge, pointing, when it is out of view.
  auto mark = [&](Parts::Marker& m, bool show, host::Vec3 at) {
    m.object->SetActive(show);
    if (!show) return;
    float x = 0, y = 0, ppu = 0;
    const bool front = projector.Project(at, x, y, ppu);
    // In view: an arrow bobbing just above the point, the words above it (below the point
    // when the top band is too near).
    const EdgePlacement e = PlaceOnScreen(front, x, y, 20 * scale, 20 * scale, safe);
    const float bob = static_cast<float>(std::sin(clock_ * 5.0)) * 10 * scale;
    if (!e.onEdge) {
      Aim(*m.arrow, 0, -1, x, y + 50 * scale + bob);
      const float above = y + 120 * scale + bob;
      m.text->SetScreenPosition({x, above + 24 * scale > safe.y1 ? y - 50 * scale : above, 0});
    } else {
      Aim(*m.arrow, e.arrowX, e.arrowY, e.x + e.arrowX * 40 * scale, e.y + e.arrowY * 40 * scale);
      m.text->SetScreenPosition({e.x - e.arrowX * 30 * scale, e.y - e.arrowY * 30 * scale - 40 * scale, 0});
    }
  };
  shown_.marketMarker = calm && hints_.PointToMarket() && v.hasMarket;
  mark(p.market, shown_.marketMarker, v.market + host::Vec3(0, 2.0f, 0));
  const host::SceneObject* zone = affordable ? pads_.NearestAffordable(v) : nullptr;
  shown_.islandMarker = calm && hints_.PointToIsland() && zone;
  if (zone) shown_.islandTarget = zone->Position();
  mark(p.island, shown_.islandMarker, zone ? zone->Position() + host::Vec3(0, 1.6f, 0) : host::Vec3());

  // Every buyable island's price stays readable: where its world label would be out of view
  // or cut by the screen's edge, it shows at the edge with an arrow toward the island.
  const Atlas& atlas = Atlas::Get();
  size_t shownEdges = 0;
  for (size_t i = 0; i < v.islands.size() && i < p.edges.size(); ++i) {
    const IslandView& island = v.islands[i];
    Parts::Marker& m = p.edges[i];
    WorldText* label = island.priceLabel;
    bool onEdge = false;
    if (label) label->hiddenInWorld = false;
    if (island.buyable && label && !label->text.empty()) {
      float x = 0, y = 0, ppu = 0;
      const bool front = projector.Project(label->Object().Position() + label->offset, x, y, ppu);
      const float worldHeight = label->size * std::fabs(label->Object().LossyScale().y) * ppu;
      const bool drawn = front && worldHeight >= 2.0f;
      const float lh = std::min(worldHeight, 72.0f * scale);
      const EdgePlacement inWorld =
          PlaceOnScreen(drawn, x, y, atlas.MeasureWidth(label->text, lh) * 0.5f, lh * 0.5f, safe);
      if (inWorld.onEdge) {
        onEdge = true;
        label->hiddenInWorld = true;
        const float th = 40 * scale, tw = atlas.MeasureWidth(label->text, th) * 0.5f;
        const EdgePlacement e = PlaceOnScreen(drawn, x, y, tw + 44 * scale, th * 0.5f + 44 * scale, safe);
        SetText(*m.text, label->text.c_str());
        m.text->SetScreenPosition({e.x, e.y, 0});
        Aim(*m.arrow, e.arrowX, e.arrowY, e.x + e.arrowX * (tw + 30 * scale), e.y + e.arrowY * (th * 0.5f + 30 * scale));
        if (shown_.edgeLabels.size() <= shownEdges) shown_.edgeLabels.emplace_back();
        Shown::EdgeLabel& out = shown_.edgeLabels[shownEdges++];
        out.text.assign(label->text);
        out.x = e.x;
        out.y = e.y;
        out.arrowX = e.arrowX;
        out.arrowY = e.arrowY;
      }
    }
    m.object->SetActive(onEdge && !paused_ && !settingsOpen_);
  }
  shown_.edgeLabels.resize(shownEdges);

  // The next goal: the cheapest island on offer against the money.
  char goal[64] = "";
  if (const IslandView* next = v.CheapestBuyable()) {
    const long money = static_cast<long>(std::trunc(v.money));
    if (affordable) std::snprintf(goal, sizeof goal, "NEXT ISLAND: READY TO BUY!");
    else std::snprintf(goal, sizeof goal, "NEXT ISLAND: %ld / %d", money, next->cost);
  }
  SetText(*p.goal, goal);
  if (shown_.goal != goal) shown_.goal.assign(goal);
}

void PlayerHud::UpdateFeedback(const GameView& v, float realDt) {
  Parts& p = *parts_;
  const InputState& in = engine_->FrameInput();
  const int w = in.screenWidth, h = in.screenHeight;
  const float scale = UiScale(w, h);
  UiSystem* ui = engine_->Find<UiSystem>();
  char buf[64];

  auto celebrate = [&](const char* text) {
    SetText(*p.banner, text);
    p.bannerTimer = kBannerSeconds;
    p.confettiTimer = kConfettiSeconds;
    const float cx = static_cast<float>(w) * 0.5f, cy = static_cast<float>(h) * 0.68f;
    for (size_t i = 0; i < p.confetti.size(); ++i) {
      Parts::Confetto& k = p.confetti[i];
      const float a = static_cast<float>(i) * 2.39996f;  // spread round the circle
      const float speed = (380 + 260 * static_cast<float>((i * 37) % 11) / 10.0f) * scale;
      k.vx = std::cos(a) * speed;
      k.vy = std::sin(a) * speed + 250 * scale;
      k.image->SetScreenPosition({cx, cy, 0});
      k.image->color = kConfettiColours[i % std::size(kConfettiColours)];
      k.image->Object().SetActive(true);
    }
  };

  // "+N" by the money counter while coins land.
  if (p.seen && v.money > p.lastMoney + 1e-4f) {
    p.plusAmount += v.money - p.lastMoney;
    p.plusTimer = kPlusSeconds;
  }
  if (p.plusTimer > 0) {
    p.plusTimer -= realDt;
    const int n = static_cast<int>(p.plusAmount);
    if (p.plusTimer <= 0 || n < 1) {
      if (p.plusTimer <= 0) p.plusAmount = 0;
      SetText(*p.plus, "");
    } else {
      std::snprintf(buf, sizeof buf, "+%d", n);
      SetText(*p.plus, buf);
      if (p.moneyText && ui) {
        const Rect r = ui->RectOf(*p.moneyText);
        const float rise = (kPlusSeconds - p.plusTimer) * 30 * scale;
        p.plus->SetScreenPosition({r.x1 + 20 * scale, (r.y0 + r.y1) * 0.5f + rise, 0});
      }
      p.plus->color.a = std::min(1.0f, p.plusTimer / 0.4f);
    }
  }
  shown_.plus = p.plus->text;

  // A sale: the stones on the back go at once.
  if (p.seen && p.lastStones >= 1 && v.stones < 1) Emit(HudEvent::Sale);

  // An unlock.
  if (p.wasActive.size() != v.islands.size()) {
    p.wasActive.assign(v.islands.size(), 0);
    for (size_t i = 0; i < v.islands.size(); ++i) p.wasActive[i] = v.islands[i].active;
  }
  for (size_t i = 0; i < v.islands.size(); ++i) {
    if (v.islands[i].active && !p.wasActive[i] && p.seen) {
      celebrate("ISLAND UNLOCKED!");
      Emit(HudEvent::Unlocked);
    }
    p.wasActive[i] = v.islands[i].active;
  }

  // The shovel: an upgrade says what it gave; UPGRADE greys out while the money does not
  // cover it, and a tap then shakes it.
  if (p.seen && v.level > p.lastLevel) {
    // Tenths: a level's gain is often less than one whole step of power.
    std::snprintf(buf, sizeof buf, "DIG POWER %.1f -> %.1f", static_cast<double>(p.lastPower),
                  static_cast<double>(v.power));
    SetText(*p.upgradeNote, buf);
    p.noteTimer = kNoteSeconds;
    std::snprintf(buf, sizeof buf, "SHOVEL LEVEL %d!", v.level);
    celebrate(buf);
    Emit(HudEvent::Upgraded);
  }
  if (Button* b = p.upgradeButton) {
    const bool greyed = v.money < static_cast<float>(v.upgradeCost);
    shown_.upgradeGreyed = greyed;
    if (p.upgradeImage) p.upgradeImage->color = greyed ? kGrey : p.upgradeColor;
    if (p.upgradeLabel) {
      p.upgradeLabel->color = p.upgradeLabelColor;
      if (greyed) p.upgradeLabel->color.a *= 0.55f;
    }
    if (b->clicks != p.lastClicks) {
      if (v.level <= p.lastLevel) {
        p.shakeTimer = kShakeSeconds;
        Emit(HudEvent::Refused);
      }
      p.lastClicks = b->clicks;
    }
    float dx = 0;
    if (p.shakeTimer > 0) {
      p.shakeTimer = std::max(0.0f, p.shakeTimer - realDt);
      dx = std::sin(p.shakeTimer * 55.0f) * 16.0f * (p.shakeTimer / kShakeSeconds);
    }
    shown_.shaking = p.shakeTimer > 0;
    b->position.x = p.upgradeBaseX[0] + dx;
    if (p.upgradeImage) p.upgradeImage->position.x = p.upgradeBaseX[1] + dx;
    if (p.upgradeLabel) p.upgradeLabel->position.x = p.upgradeBaseX[2] + dx;
  }

  // Timers of the celebration, the note and the confetti.
  if (p.bannerTimer > 0) {
    p.bannerTimer -= realDt;
    const float age = kBannerSeconds - p.bannerTimer;
    const float pop = 1 + 0.5f * std::max(0.0f, 1 - age / 0.25f);
    p.banner->Object().SetLocalScale({pop, pop, 1});
    p.banner->color.a = std::min(1.0f, p.bannerTimer / 0.5f);
    if (p.bannerTimer <= 0) SetText(*p.banner, "");
  }
  if (p.noteTimer > 0) {
    p.noteTimer -= realDt;
    if (p.noteTimer <= 0) SetText(*p.upgradeNote, "");
  }
  if (p.confettiTimer > 0) {
    p.confettiTimer -= realDt;
    const bool done = p.confettiTimer <= 0;
    for (Parts::Confetto& k : p.confetti) {
      if (done) {
        k.image->Object().SetActive(false);
        continue;
      }
      k.vy -= 900 * scale * realDt;
      const host::Vec3 at = k.image->ScreenPosition();
      k.image->SetScreenPosition({at.x + k.vx * realDt, at.y + k.vy * realDt, 0});
      k.image->color.a = std::min(1.0f, p.confettiTimer / 0.5f);
    }
  }
  shown_.celebration = p.banner->text;
  shown_.upgradeNote = p.upgradeNote->text;

  p.lastMoney = v.money;
  p.lastStones = v.stones;
  p.lastLevel = v.level;
  p.lastPower = v.power;
  p.seen = true;
}

}  // namespace engine::ui
