#pragma once
// What the player HUD needs to know of the game, read through the components' registered
// field names (as the progress view does), so the HUD stays free of game headers: the
// digger's position, the wallet, the shovel, the market and the islands with their prices.
// The components are found once per scene; a frame's read only copies fields.
#include <vector>

#include "engine/core/game_components.h"
#include "engine/core/scene.h"
#include "engine/ui/ui.h"
#include "host/host.h"

namespace engine::ui {

struct IslandView {
  host::Component* island = nullptr;
  host::Vec3 position;
  int price = 0;            // the full price (0 for an island active from the start)
  int cost = 0;             // what is still to be paid
  bool active = false;      // bought, or active from the start
  bool buyable = false;     // revealed, not yet bought
  WorldText* priceLabel = nullptr;
  std::vector<host::SceneObject*> buyZones;  // its "BuyIsland" zones
};

struct GameView {
  bool hasDigger = false;
  host::Vec3 digger;
  float money = 0, stones = 0;
  int level = 1;
  float power = 1;
  int upgradeCost = 0;
  bool hasMarket = false;
  host::Vec3 market;
  std::vector<IslandView> islands;

  // The cheapest buyable island, or null.
  const IslandView* CheapestBuyable() const;
  // The cheapest buyable island the whole money covers, or null.
  const IslandView* AffordableIsland() const;
};

class GameReader {
 public:
  // Finds the game's components in a scene (once, when the scene is attached).
  void Attach(Scene& scene);
  void Detach();
  // Reads this frame's values into view (its island list is reused).
  void Read(GameView& view) const;

  host::Component* Dig() const { return found_.dig; }
  host::Component* Wallet() const { return found_.wallet; }
  host::Component* Upgrades() const { return found_.upgrades; }
  host::Component* Controller() const { return found_.controller; }
  host::Component* GameState() const { return found_.gameState; }
  size_t IslandCount() const { return islands_.size(); }

 private:
  GameComponents found_;
  host::SceneObject* market_ = nullptr;
  struct IslandRefs {
    host::Component* island;
    WorldText* label;
    std::vector<host::SceneObject*> zones;
  };
  std::vector<IslandRefs> islands_;
};

}  // namespace engine::ui
