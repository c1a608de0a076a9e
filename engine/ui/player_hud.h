#pragma once
// The player's HUD around the game, built by the engine over any scene that has the game's
// components (the windowed game and the browser add it; digsim and most tests do not):
//   - the first minute: a hand showing the drag, markers to the market and to an island the
//     money covers, every buyable island's price kept readable at the screen's edge, and a
//     line for the next goal (FirstMinute holds the rules);
//   - a gear button opening the settings: sound, vibration, and restart behind a question;
//   - a "tap to continue" pause when the window or tab is left (Pause), also while the
//     settings are open;
//   - feedback: "+N" by the money counter, the UPGRADE button greyed while the money does
//     not cover it and shaken when tapped then, what an upgrade gave, a short celebration on
//     an upgrade and on an unlock;
//   - the FPS label only when asked for.
// It reads the game through registered field names (GameReader) and changes none of the
// game's values: its own objects live under the scene's "PlayerHud" object.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/buy_pads.h"
#include "engine/ui/game_view.h"
#include "engine/ui/hints.h"
#include "engine/ui/settings.h"
#include "engine/ui/ui.h"

namespace engine::ui {

struct PlayerHudOptions {
  bool showFps = false;  // the frame counter label (digger --fps, the page's ?fps)
};

// What the HUD tells the front end, for sound and vibration.
enum class HudEvent { Sale, Refused, Upgraded, Unlocked };

class PlayerHud : public Subsystem {
 public:
  explicit PlayerHud(std::unique_ptr<SettingsStore> settings, PlayerHudOptions options = {});
  ~PlayerHud() override;

  void Attach(Scene& scene) override;
  void Detach(Scene& scene) override;
  void AfterFrameHooks(Scene& scene, float dt) override;

  // Settings. The listener is called at once and after every change: the front end turns
  // the sound and the vibration on and off there.
  const PlayerSettings& Settings() const { return settings_; }
  void SetSound(bool on);
  void SetVibration(bool on);
  void OnSettingsChanged(std::function<void(const PlayerSettings&)> listener);
  // Sale, refused tap, upgrade, unlock: for the front end's sounds and vibration.
  void OnEvent(std::function<void(HudEvent)> listener) { eventListener_ = std::move(listener); }

  // The panels and the pause, as the buttons call them.
  void OpenSettings();
  void CloseSettings();
  void AskRestart();
  void ConfirmRestart();
  void CancelRestart();
  void Pause();   // the window lost focus, the tab was hidden
  void Resume();  // the player tapped to continue
  bool Paused() const { return paused_; }
  bool SettingsOpen() const { return settingsOpen_; }
  bool ConfirmOpen() const { return confirmOpen_; }

  // What shows this frame (tests, the page's state hook).
  struct Shown {
    bool dragHint = false, marketMarker = false, islandMarker = false;
    bool fps = false, upgradeGreyed = false, shaking = false;
    std::string goal, plus, celebration, upgradeNote;
    struct EdgeLabel {
      std::string text;
      float x, y, arrowX, arrowY;
    };
    std::vector<EdgeLabel> edgeLabels;
    int buyPads = 0;  // buy pads showing
    host::Vec3 islandTarget;  // the pad the island marker points at
  };
  const Shown& Showing() const { return shown_; }
  const FirstMinute& Hints() const { return hints_; }
  // The screen rectangle price labels and markers keep inside.
  Rect SafeRect(int w, int h) const;

 private:
  struct Parts;
  void Build(Scene& scene);
  void ApplyTimeScale();
  void SaveSettings();
  void UpdateHints(const GameView& v, float dt, float realDt);
  void UpdateFeedback(const GameView& v, float realDt);
  void UpdateLabels();
  void Emit(HudEvent e) {
    if (eventListener_) eventListener_(e);
  }

  std::unique_ptr<SettingsStore> store_;
  PlayerSettings settings_;
  PlayerHudOptions options_;
  std::function<void(const PlayerSettings&)> settingsListener_;
  std::function<void(HudEvent)> eventListener_;
  Engine* engine_ = nullptr;
  GameReader reader_;
  GameView view_;
  FirstMinute hints_;
  BuyPads pads_;
  bool padsFound_ = false;
  bool hintsBegun_ = false;
  bool freshStore_ = false;
  std::unique_ptr<Parts> parts_;
  Shown shown_;
  bool paused_ = false, settingsOpen_ = false, confirmOpen_ = false;
  bool timeHeld_ = false;
  float heldTimeScale_ = 1;
  double clock_ = 0;  // real seconds, for the HUD's own motion
};

}  // namespace engine::ui
