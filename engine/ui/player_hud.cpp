/*
 * Builds the player's overlay when a scene is attached and drives it once per frame. The buttons
 * call HudControls by method name, which passes the tap to the current PlayerHud; its panel
 * methods set the paused, settings and confirm flags, and ApplyTimeScale turns those flags into
 * visible panels and a stopped or running game. Each frame reads the game into view_, then updates
 * the buy pads, the hints and the feedback from it. Player settings outlive the scene in store_,
 * while parts_ lives only from Attach to Detach.
 */
#include "engine/ui/player_hud.h"

#include <algorithm>

#include "engine/core/field_read.h"
#include "engine/ui/player_hud_parts.h"

namespace engine::ui {

namespace {

constexpr host::Color kWhite{1, 1, 1, 1};
constexpr host::Color kGold{1, 0.88f, 0.35f, 1};
constexpr host::Color kDim{0.02f, 0.03f, 0.08f, 0.6f};
constexpr host::Color kPanel{0.16f, 0.2f, 0.3f, 0.96f};
constexpr host::Color kButton{0.3f, 0.55f, 0.85f, 1};
// Drawing order: above the game's HUD (1..13), the settings over everything but the pause.
constexpr int kHintOrder = 7, kGearOrder = 20, kCelebrationOrder = 25, kSettingsOrder = 30, kConfirmOrder = 40,
              kPauseOrder = 50;

// Every image of the HUD is made here on its own child object, so hiding the parent can hide a
// whole group such as the drag hint.
ScreenImage& MakeImage(Scene& s, host::SceneObject& parent, const char* name, const char* sprite, host::Vec2 anchor,
                       host::Vec2 position, host::Vec2 size, host::Color color, int order) {
  host::SceneObject& o = s.CreateObject(name, &parent);
  ScreenImage& i = s.AddComponent<ScreenImage>(o);
  i.sprite.name = sprite;
  i.anchor = anchor;
  i.position = position;
  i.size = size;
  i.color = color;
  i.sortOrder = order;
  return i;
}

ScreenText& MakeText(Scene& s, host::SceneObject& parent, const char* name, const char* text, host::Vec2 anchor,
                     host::Vec2 position, float fontSize, host::Color color, int order,
                     TextAlign align = TextAlign::Center) {
  host::SceneObject& o = s.CreateObject(name, &parent);
  ScreenText& t = s.AddComponent<ScreenText>(o);
  t.text = text;
  t.anchor = anchor;
  t.position = position;
  t.fontSize = fontSize;
  t.color = color;
  t.sortOrder = order;
  t.alignment = align;
  return t;
}

// The method is found by its text, so it has to be one of the names registered in
// HudControls::Reflect. Anchor, position and size are the touch area's own and need not match the
// picture's: the gear is drawn at 76 and takes taps over 104.
Button& MakeButton(Scene& s, host::SceneObject& o, HudControls& target, const char* method, host::Vec2 anchor,
                   host::Vec2 position, host::Vec2 size) {
  Button& b = s.AddComponent<Button>(o);
  b.target = host::Ref<host::Component>(&target);
  b.method = method;
  b.anchor = anchor;
  b.position = position;
  b.size = size;
  return b;
}

// A labelled button: its picture takes the taps, its label sits on it.
ScreenText& MakeTextButton(Scene& s, host::SceneObject& parent, const char* name, const char* label,
                           HudControls& target, const char* method, host::Vec2 position, host::Vec2 size, int order,
                           host::Color color = kButton) {
  // The label takes order + 1 so that it draws over its own picture.
  ScreenImage& image = MakeImage(s, parent, name, "button", {0.5f, 0.5f}, position, size, color, order);
  MakeButton(s, image.Object(), target, method, {0.5f, 0.5f}, position, size);
  return MakeText(s, image.Object(), "Label", label, {0.5f, 0.5f}, position, 40, kWhite, order + 1);
}

// A panel dimming the game behind it, with a full-screen picture that takes every tap
// outside the panel's buttons (so a tap beside them does not steer).
host::SceneObject& MakeModal(Scene& s, host::SceneObject& parent, const char* name, HudControls& target,
                             const char* tapMethod, host::Vec2 panelSize, int order) {
  // The dimming picture uses order and the panel order + 1, so what callers put on a panel starts
  // at order + 2. Settings at 30 thus fill 30 to 33, below the confirm question's 40.
  host::SceneObject& o = s.CreateObject(name, &parent);
  ScreenImage& dim = MakeImage(s, o, "Dim", "white", {0.5f, 0.5f}, {0, 0}, {6000, 6000}, kDim, order);
  MakeButton(s, dim.Object(), target, tapMethod, {0.5f, 0.5f}, {0, 0}, {6000, 6000});
  // A zero width means no panel picture: the pause shows only its words over the dimmed game.
  if (panelSize.x > 0) MakeImage(s, o, "Panel", "panel", {0.5f, 0.5f}, {0, 0}, panelSize, kPanel, order + 1);
  // Starts hidden; from here on ApplyTimeScale alone shows and hides it.
  o.SetActive(false);
  return o;
}

}  // namespace

// --- the buttons' component ---

void HudControls::With(void (PlayerHud::*op)()) {
  // The HUD is looked up at each tap instead of being stored, and a tap with no engine or no HUD
  // does nothing.
  if (!Engine::HasCurrent()) return;
  if (PlayerHud* hud = Engine::Current().Find<PlayerHud>()) (hud->*op)();
}
void HudControls::ToggleSound() {
  if (PlayerHud* hud = Engine::HasCurrent() ? Engine::Current().Find<PlayerHud>() : nullptr)
    hud->SetSound(!hud->Settings().sound);
}
void HudControls::ToggleVibration() {
  if (PlayerHud* hud = Engine::HasCurrent() ? Engine::Current().Find<PlayerHud>() : nullptr)
    hud->SetVibration(!hud->Settings().vibration);
}
void HudControls::Reflect(host::TypeBuilder<HudControls>& t) {
  // These names are the strings Build hands to the buttons; renaming one here means renaming it
  // there too.
  t.Method("OpenSettings", &HudControls::OpenSettings)
      .Method("CloseSettings", &HudControls::CloseSettings)
      .Method("ToggleSound", &HudControls::ToggleSound)
      .Method("ToggleVibration", &HudControls::ToggleVibration)
      .Method("AskRestart", &HudControls::AskRestart)
      .Method("ConfirmRestart", &HudControls::ConfirmRestart)
      .Method("CancelRestart", &HudControls::CancelRestart)
      .Method("Resume", &HudControls::Resume);
}
HOST_REGISTER_COMPONENT(HudControls)

// --- the subsystem ---

PlayerHud::PlayerHud(std::unique_ptr<SettingsStore> settings, PlayerHudOptions options)
    : store_(std::move(settings)), options_(options) {
  // From here on store_ is never null, which SaveSettings relies on. With the memory store the
  // settings are not written to any lasting place.
  if (!store_) store_ = std::make_unique<MemorySettings>();
  settings_ = store_->Load();
}

// Defined here because destroying the unique_ptr to Parts needs the complete type from
// player_hud_parts.h.
PlayerHud::~PlayerHud() = default;

void PlayerHud::Attach(Scene& scene) {
  if (!Engine::HasCurrent()) return;
  engine_ = &Engine::Current();
  // Must come before Build, which asks the reader for the island count and the wallet, controller
  // and upgrades components.
  reader_.Attach(scene);
  // A new player: nothing of the wallet was ever kept.
  freshStore_ = !engine_->Store().Contains("CurrentMoney") && !engine_->Store().Contains("CurrentStones");
  // The hints wait for the first frame that has a digger, since they measure walking from its
  // position.
  hintsBegun_ = false;
  Build(scene);
  // The frame counter shows only when asked for; the game keeps writing it regardless.
  if (parts_->fpsText) parts_->fpsText->Object().SetActive(options_.showFps);
  // A reload starts running, whatever was held before.
  paused_ = settingsOpen_ = confirmOpen_ = false;
  // Also puts the panels and the engine's time scale in line with the flags just cleared.
  ApplyTimeScale();
}

void PlayerHud::Detach(Scene& /*scene*/) {
  // Gives back the scale taken by a panel or the pause, so that the engine is not left at 0 once
  // the HUD is gone.
  if (engine_ && timeHeld_) {
    engine_->SetTimeScale(heldTimeScale_);
    timeHeld_ = false;
  }
  reader_.Detach();
  pads_.Detach();
  padsFound_ = false;
  // Parts holds pointers to objects of the scene being left. With parts_ null, AfterFrameHooks and
  // UpdateLabels return early until the next Build.
  parts_.reset();
  shown_ = Shown();
}

// Creates all HUD objects up front; later frames only move, recolour, retext, show or hide them.
// At the end it looks up the game's own labels and upgrade button, which may be missing, so their
// pointers are tested wherever they are used.
void PlayerHud::Build(Scene& scene) {
  parts_ = std::make_unique<Parts>();
  Parts& p = *parts_;
  p.root = &scene.CreateObject("PlayerHud");
  p.controls = &scene.AddComponent<HudControls>(*p.root);
  HudControls& c = *p.controls;

  // The gear, top right: 100 UI pixels of touch target.
  p.gear = &MakeImage(scene, *p.root, "Gear", "gear", {1, 1}, {-62, -62}, {76, 76}, {1, 1, 1, 0.92f}, kGearOrder);
  MakeButton(scene, p.gear->Object(), c, "OpenSettings", {1, 1}, {-62, -62}, {104, 104});

  p.goal = &MakeText(scene, *p.root, "Goal", "", {0, 1}, {30, -172}, 30, kGold, 2, TextAlign::Left);
  p.plus = &MakeText(scene, *p.root, "Plus", "", {0, 1}, {0, 0}, 40, {0.6f, 1, 0.45f, 1}, 3, TextAlign::Left);

  // The drag hint: a ring where the finger lands and a hand that drags away from it.
  p.hand = &scene.CreateObject("DragHint", p.root);
  // Low on the screen, where a thumb rests, with the words above it (price labels keep the
  // bottom edge).
  p.handRing = &MakeImage(scene, *p.hand, "Ring", "ring", {0.5f, 0.3f}, {-60, 0}, {170, 170}, {1, 1, 1, 0.7f}, kHintOrder);
  p.handImage = &MakeImage(scene, *p.hand, "Hand", "hand", {0.5f, 0.3f}, {-60, 0}, {130, 130}, kWhite, kHintOrder + 1);
  p.handText = &MakeText(scene, *p.hand, "Text", "DRAG TO MOVE", {0.5f, 0.3f}, {0, 150}, 44, kWhite, kHintOrder);
  p.hand->SetActive(false);

  // Makes a hidden arrow and text pair. UpdateHints places both by screen pixel each frame, so the
  // anchors and positions given here are only placeholders.
  auto marker = [&](const char* name, const char* label) {
    Parts::Marker m;
    m.object = &scene.CreateObject(name, p.root);
    m.arrow = &MakeImage(scene, *m.object, "Arrow", "arrow_up", {0, 0}, {0, 0}, {90, 90}, kGold, kHintOrder);
    m.arrow->pixelPlaced = true;
    m.text = &MakeText(scene, *m.object, "Text", label, {0, 0}, {0, 0}, 36, kGold, kHintOrder);
    m.text->pixelPlaced = true;
    m.object->SetActive(false);
    return m;
  };
  p.market = marker("MarketMarker", "SELL HERE");
  p.island = marker("IslandMarker", "BUY HERE");
  // One edge marker per island, in the reader's order: UpdateHints pairs p.edges[i] with
  // v.islands[i] by index.
  for (size_t i = 0; i < reader_.IslandCount(); ++i) {
    Parts::Marker m = marker("EdgePrice", "");
    m.arrow->size = {56, 56};
    m.text->fontSize = 40;
    m.text->color = {1, 0.9f, 0.3f, 1};
    p.edges.push_back(m);
  }

  // Settings: sound, vibration, restart (behind a question), close.
  p.settings = &MakeModal(scene, *p.root, "Settings", c, "CloseSettings", {540, 620}, kSettingsOrder);
  MakeText(scene, *p.settings, "Title", "SETTINGS", {0.5f, 0.5f}, {0, 240}, 48, kGold, kSettingsOrder + 2);
  p.soundLabel = &MakeTextButton(scene, *p.settings, "Sound", "", c, "ToggleSound", {0, 120}, {420, 100},
                                 kSettingsOrder + 2);
  p.vibrationLabel = &MakeTextButton(scene, *p.settings, "Vibration", "", c, "ToggleVibration", {0, 0}, {420, 100},
                                     kSettingsOrder + 2);
  MakeTextButton(scene, *p.settings, "Restart", "RESTART", c, "AskRestart", {0, -120}, {420, 100},
                 kSettingsOrder + 2, {0.85f, 0.45f, 0.3f, 1});
  MakeTextButton(scene, *p.settings, "Close", "CLOSE", c, "CloseSettings", {0, -240}, {420, 100}, kSettingsOrder + 2,
                 {0.35f, 0.4f, 0.5f, 1});

  p.confirm = &MakeModal(scene, *p.root, "ConfirmRestart", c, "CancelRestart", {560, 400}, kConfirmOrder);
  MakeText(scene, *p.confirm, "Question", "RESTART THE GAME?", {0.5f, 0.5f}, {0, 110}, 42, kWhite, kConfirmOrder + 2);
  MakeText(scene, *p.confirm, "Note", "YOUR PROGRESS IS KEPT", {0.5f, 0.5f}, {0, 50}, 28, {0.8f, 0.85f, 0.9f, 1},
           kConfirmOrder + 2);
  MakeTextButton(scene, *p.confirm, "Yes", "YES", c, "ConfirmRestart", {-125, -80}, {220, 100}, kConfirmOrder + 2,
                 {0.85f, 0.45f, 0.3f, 1});
  MakeTextButton(scene, *p.confirm, "No", "NO", c, "CancelRestart", {125, -80}, {220, 100}, kConfirmOrder + 2);

  p.pause = &MakeModal(scene, *p.root, "Pause", c, "Resume", {0, 0}, kPauseOrder);
  MakeText(scene, *p.pause, "Title", "PAUSED", {0.5f, 0.5f}, {0, 60}, 80, kWhite, kPauseOrder + 1);
  MakeText(scene, *p.pause, "Hint", "TAP TO CONTINUE", {0.5f, 0.5f}, {0, -40}, 44, kGold, kPauseOrder + 1);

  p.banner = &MakeText(scene, *p.root, "Celebration", "", {0.5f, 0.68f}, {0, 0}, 64, kGold, kCelebrationOrder);
  p.upgradeNote = &MakeText(scene, *p.root, "UpgradeNote", "", {0.5f, 0}, {0, 392}, 38, {0.6f, 1, 0.45f, 1}, 14);
  // A fixed set of pieces, reused by each celebration; a new one that starts early simply sends
  // the same pieces out again.
  for (int i = 0; i < 28; ++i) {
    Parts::Confetto k;
    k.image = &MakeImage(scene, *p.root, "Confetto", "circle", {0, 0}, {0, 0}, {18, 18}, kWhite, kCelebrationOrder);
    k.image->pixelPlaced = true;
    k.image->Object().SetActive(false);
    p.confetti.push_back(k);
  }

  // The game's own UI that the HUD works with.
  if (host::Component* w = reader_.Wallet())
    if (auto* ref = host::FieldPtr<host::Ref<host::TextLabel>>(*w, "_moneyText"))
      p.moneyText = dynamic_cast<ScreenText*>(ref->Get());
  // As with the wallet's label above, the cast gives null when the field refers to nothing or to a
  // label that is not a ScreenText.
  if (host::Component* pc = reader_.Controller())
    if (auto* ref = host::FieldPtr<host::Ref<host::TextLabel>>(*pc, "_fpsText"))
      p.fpsText = dynamic_cast<ScreenText*>(ref->Get());
  if (host::Component* up = reader_.Upgrades()) {
    // The upgrade button is recognised by what it calls, not by its object's name, and the first
    // match is kept. The HUD's own buttons target HudControls and so cannot match.
    scene.ForEach([&](host::SceneObject& o) {
      if (p.upgradeButton || o.IsTemplate()) return;
      Button* b = o.GetComponent<Button>();
      if (b && b->target.Get() == up && b->method == "UpgradeShovel") p.upgradeButton = b;
    });
  }
  if (Button* b = p.upgradeButton) {
    host::SceneObject& o = b->Object();
    p.upgradeImage = o.GetComponent<ScreenImage>();
    // Stops at the first child that has a ScreenText.
    for (int i = 0; i < o.ChildCount() && !p.upgradeLabel; ++i) p.upgradeLabel = o.Child(i)->GetComponent<ScreenText>();
    // The resting colours and x positions are taken once, before any greying or shaking.
    // UpdateFeedback computes each frame from them; starting from the current values instead would
    // add one frame's offset or fading to the next.
    if (p.upgradeImage) p.upgradeColor = p.upgradeImage->color;
    if (p.upgradeLabel) p.upgradeLabelColor = p.upgradeLabel->color;
    p.upgradeBaseX[0] = b->position.x;
    p.upgradeBaseX[1] = p.upgradeImage ? p.upgradeImage->position.x : 0;
    p.upgradeBaseX[2] = p.upgradeLabel ? p.upgradeLabel->position.x : 0;
    // Clicks counted before this point must not look like a new tap, which could shake the button
    // on the first frame.
    p.lastClicks = b->clicks;
  }
  // The sound and vibration buttons were made with empty labels; this gives them their words.
  UpdateLabels();
}

// --- settings ---

void PlayerHud::SetSound(bool on) {
  // No change means no write to the store and no call to the listener.
  if (settings_.sound == on) return;
  settings_.sound = on;
  SaveSettings();
}

void PlayerHud::SetVibration(bool on) {
  if (settings_.vibration == on) return;
  settings_.vibration = on;
  SaveSettings();
}

void PlayerHud::SaveSettings() {
  std::string error;
  // A failed save is only logged. The new value still holds for this run, so the labels and the
  // listener are updated either way.
  if (!store_->Save(settings_, &error) && engine_) engine_->WriteLog("settings: " + error);
  UpdateLabels();
  if (settingsListener_) settingsListener_(settings_);
}

// Replaces any earlier listener and calls the new one at once with the current settings, so it
// need not wait for a first change. An empty function just removes the old one.
void PlayerHud::OnSettingsChanged(std::function<void(const PlayerSettings&)> listener) {
  settingsListener_ = std::move(listener);
  if (settingsListener_) settingsListener_(settings_);
}

void PlayerHud::UpdateLabels() {
  // Settings can change while no scene is attached; Build sets the labels again later.
  if (!parts_) return;
  if (parts_->soundLabel) parts_->soundLabel->text = settings_.sound ? "SOUND: ON" : "SOUND: OFF";
  if (parts_->vibrationLabel) parts_->vibrationLabel->text = settings_.vibration ? "VIBRATION: ON" : "VIBRATION: OFF";
}

// --- panels and the pause ---

void PlayerHud::OpenSettings() {
  // The settings always open without the restart question, even if it was up before.
  settingsOpen_ = true;
  confirmOpen_ = false;
  ApplyTimeScale();
}
void PlayerHud::CloseSettings() {
  settingsOpen_ = confirmOpen_ = false;
  ApplyTimeScale();
}
void PlayerHud::AskRestart() {
  // The question exists only over open settings. This keeps confirmOpen_ from being true while
  // settingsOpen_ is false, so ApplyTimeScale need not test it to hold the game.
  if (!settingsOpen_) return;
  confirmOpen_ = true;
  ApplyTimeScale();
}
void PlayerHud::CancelRestart() {
  // Leaves settingsOpen_ alone, so the player is back at the settings panel and the game still
  // stands.
  confirmOpen_ = false;
  ApplyTimeScale();
}
void PlayerHud::ConfirmRestart() {
  // Only an open question can be confirmed, so a stray call does not restart the game.
  if (!confirmOpen_) return;
  settingsOpen_ = confirmOpen_ = false;
  // Closes the panels and releases the held time before the restart is asked for.
  ApplyTimeScale();
  // The same restart the game offers its scene bindings; the reload comes at the frame's end.
  host::Component* state = reader_.GameState();
  // Found by name through the component's type description. If the component or method is absent,
  // or the method takes parameters, the engine is asked for a plain reload instead.
  const host::MethodDesc* m = state ? state->Type().FindMethod("DebugRestart") : nullptr;
  if (m && m->params.empty()) {
    static const std::vector<host::Value> kNoArgs;
    m->invoke(state, kNoArgs);
  } else if (engine_) {
    engine_->RequestReload();
  }
}
// Independent of the panels: pausing over open settings keeps them open underneath, and Resume
// then returns to them with the game still held.
void PlayerHud::Pause() {
  paused_ = true;
  ApplyTimeScale();
}
void PlayerHud::Resume() {
  paused_ = false;
  ApplyTimeScale();
}

// Safe to call after any flag change, since it acts on the time scale only when holding starts or
// ends. Say the scale is 1.5 and the settings open: 1.5 is stored and 0 set. A pause on top
// changes nothing more, and 1.5 returns only when both are gone.
void PlayerHud::ApplyTimeScale() {
  if (parts_) {
    parts_->settings->SetActive(settingsOpen_);
    parts_->confirm->SetActive(confirmOpen_);
    parts_->pause->SetActive(paused_);
  }
  if (!engine_) return;
  // The game stands still while a panel or the pause is up, and runs at its own pace after.
  const bool hold = paused_ || settingsOpen_;
  // Without the timeHeld_ test a second panel would store the 0 set by the first, and the game
  // would never run again.
  if (hold && !timeHeld_) {
    heldTimeScale_ = engine_->TimeScale();
    engine_->SetTimeScale(0);
    timeHeld_ = true;
  } else if (!hold && timeHeld_) {
    engine_->SetTimeScale(heldTimeScale_);
    timeHeld_ = false;
  }
}

// The part of the screen, in pixels with y upward, where markers and price labels may go. At 1080
// x 1920 with a scale of 1 and no insets it is x 14 to 1066 and y 14 to 1724.
Rect PlayerHud::SafeRect(int w, int h) const {
  const float scale = UiScale(w, h);
  SafeInsets in;
  if (engine_)
    if (const UiSystem* ui = engine_->Find<UiSystem>()) in = ui->Insets();
  const float m = 14 * scale;
  // The counters, the goal line and the gear keep the top band.
  return {in.left + m, in.bottom + m, static_cast<float>(w) - in.right - m, static_cast<float>(h) - in.top - 196 * scale};
}

// The order matters: the view is read first, the hints need the digger's start and the pads need
// the zones in the view, and UpdateHints asks the pads for a target.
void PlayerHud::AfterFrameHooks(Scene& /*scene*/, float dt) {
  if (!parts_ || !engine_) return;
  // Real time keeps the HUD's animations moving while a panel or the pause holds the game's time
  // scale at 0.
  const float realDt = engine_->UnscaledDelta();
  clock_ += realDt;
  reader_.Read(view_);
  if (!hintsBegun_ && view_.hasDigger) {
    hintsBegun_ = true;
    bool boughtBefore = false;
    // A price of 0 marks an island active from the start, which is no proof of an earlier
    // purchase.
    for (const IslandView& i : view_.islands) boughtBefore = boughtBefore || (i.active && i.price > 0);
    // Whole money, a shovel above level 1 or a bought island each mean the player has sold before,
    // so the market marker stays away.
    hints_.Begin(freshStore_, view_.money >= 1 || view_.level > 1 || boughtBefore, view_.digger);
  }
  // Done once per scene, and only after the first Read, because the pads are built from the
  // islands' zones in view_.
  if (!padsFound_) {
    padsFound_ = true;
    pads_.Attach(view_);
  }
  pads_.Update(view_);
  shown_.buyPads = pads_.Shown();
  shown_.fps = parts_->fpsText && parts_->fpsText->IsLive();
  UpdateHints(view_, dt, realDt);
  UpdateFeedback(view_, realDt);
}

}  // namespace engine::ui
