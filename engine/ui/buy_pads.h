#pragma once
// A buy pad lies on the ground of the island next to the one it buys. Until that ground is
// bought the player cannot stand there, so its pad would only float over water or a locked
// island: the pads show only where they lie on an active island.
#include <vector>

#include "engine/ui/game_view.h"

namespace engine::ui {

class BuyPads {
 public:
  // Finds each island's buy zones and the island each one lies on.
  void Attach(const GameView& view);
  void Detach() { pads_.clear(); }
  // Shows or hides the pads' pictures (the zones' children; the zones themselves stay as
  // the game has them) when an island has become active since the last call.
  void Update(const GameView& view);
  // Pads shown now (tests).
  int Shown() const;
  // Of the pads a player can stand on, the one nearest the digger of an island on offer
  // that the whole money covers; null when there is none.
  const host::SceneObject* NearestAffordable(const GameView& view) const;

 private:
  struct Pad {
    host::SceneObject* zone;
    size_t owner;   // index of the island it buys
    size_t ground;  // index of the island it lies on, or npos
    bool shown;
  };
  std::vector<Pad> pads_;
  std::vector<char> active_;
};

}  // namespace engine::ui
