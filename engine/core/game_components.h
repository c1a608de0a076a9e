#pragma once
// The game's one-of-a-kind components, told apart by their registered type names, so the
// engine's tools (the built-in player, the HUD, the state views, recordings) read the game
// without knowing its classes. A walk of the scene keeps the first of each kind.
#include <string_view>

#include "host/component.h"

namespace engine {

struct GameComponents {
  host::Component* dig = nullptr;         // "Dig"
  host::Component* wallet = nullptr;      // "CurrencyManager"
  host::Component* upgrades = nullptr;    // "UpgradeManager"
  host::Component* controller = nullptr;  // "PlayerController"
  host::Component* gameState = nullptr;   // "GameStateManager"

  // Keeps c when it is the first of its kind; true when it is of one of these kinds.
  bool Take(host::Component* c) {
    host::Component** slot = SlotFor(c->TypeName());
    if (!slot) return false;
    if (!*slot) *slot = c;
    return true;
  }

 private:
  host::Component** SlotFor(std::string_view type) {
    if (type == "Dig") return &dig;
    if (type == "CurrencyManager") return &wallet;
    if (type == "UpgradeManager") return &upgrades;
    if (type == "PlayerController") return &controller;
    if (type == "GameStateManager") return &gameState;
    return nullptr;
  }
};

}  // namespace engine
