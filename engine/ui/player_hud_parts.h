#pragma once
// The player HUD's own screen objects and the game's UI elements it works with; shared by
// the files that build and update the HUD. Not for use outside engine/ui.
#include <vector>

#include "engine/ui/player_hud.h"

namespace engine::ui {

// The component the HUD's buttons call.
class HudControls : public host::Component {
 public:
  void OpenSettings() { With(&PlayerHud::OpenSettings); }
  void CloseSettings() { With(&PlayerHud::CloseSettings); }
  void ToggleSound();
  void ToggleVibration();
  void AskRestart() { With(&PlayerHud::AskRestart); }
  void ConfirmRestart() { With(&PlayerHud::ConfirmRestart); }
  void CancelRestart() { With(&PlayerHud::CancelRestart); }
  void Resume() { With(&PlayerHud::Resume); }
  static void Reflect(host::TypeBuilder<HudControls>& t);

 private:
  void With(void (PlayerHud::*op)());
};

struct PlayerHud::Parts {
  host::SceneObject* root = nullptr;
  HudControls* controls = nullptr;

  ScreenImage* gear = nullptr;
  ScreenText* goal = nullptr;
  ScreenText* plus = nullptr;

  host::SceneObject* hand = nullptr;
  ScreenImage* handImage = nullptr;
  ScreenImage* handRing = nullptr;
  ScreenText* handText = nullptr;

  struct Marker {
    host::SceneObject* object = nullptr;
    ScreenImage* arrow = nullptr;
    ScreenText* text = nullptr;
  };
  Marker market, island;
  std::vector<Marker> edges;  // one per island

  host::SceneObject* settings = nullptr;
  ScreenText* soundLabel = nullptr;
  ScreenText* vibrationLabel = nullptr;
  host::SceneObject* confirm = nullptr;
  host::SceneObject* pause = nullptr;

  ScreenText* banner = nullptr;
  ScreenText* upgradeNote = nullptr;
  struct Confetto {
    ScreenImage* image = nullptr;
    float vx = 0, vy = 0;
  };
  std::vector<Confetto> confetti;

  // The game's own UI.
  ScreenText* moneyText = nullptr;
  ScreenText* fpsText = nullptr;
  Button* upgradeButton = nullptr;
  ScreenImage* upgradeImage = nullptr;
  ScreenText* upgradeLabel = nullptr;
  host::Color upgradeColor, upgradeLabelColor;
  float upgradeBaseX[3] = {0, 0, 0};

  // Feedback timers and what was seen last frame.
  float plusAmount = 0, plusTimer = 0;
  float shakeTimer = 0, bannerTimer = 0, noteTimer = 0, confettiTimer = 0;
  int lastClicks = 0, lastLevel = 1;
  float lastPower = 1, lastStones = 0, lastMoney = 0;
  std::vector<char> wasActive;
  bool seen = false;
};

}  // namespace engine::ui
