#pragma once
// A simple player for demos, balancing and soak runs: it digs, sells at the market, buys
// shovel upgrades and buys islands on its own, by steering the digger through the same
// pointer input a finger would give. It reads the game's state through the component
// registry only, so it works on any scene built from the game's components.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace engine {

class Autoplayer {
 public:
  // A moment of progress worth reporting.
  struct Event {
    double time = 0;     // scaled seconds since the scene started
    std::string kind;    // "upgrade", "island", "money"
    std::string detail;  // the island's name, the new level
    float money = 0;
    float stones = 0;
    int level = 0;
  };

  explicit Autoplayer(Engine& engine);

  // Decides and steers for the coming frame; call before Engine::Frame.
  void BeforeFrame();

  // Called for every upgrade and island bought, and every `moneyInterval` seconds.
  std::function<void(const Event&)> onEvent;
  double moneyInterval = 10.0;

  int UpgradesBought() const { return upgrades_; }
  int IslandsBought() const { return islands_; }

 private:
  enum class Goal { Dig, Sell, Upgrade, BuyIsland };

  struct IslandInfo {
    host::Component* island = nullptr;
    host::Vec3 position;
  };

  void Survey();
  void TrackProgress();
  void ChooseGoal();
  bool SteerTowards(host::Vec3 target, float arriveRadius);
  void SteerToSell();
  void ReleasePointer();
  host::Component* IslandAt(host::Vec3 p) const;
  int IndexOf(const host::Component* island) const;
  std::vector<host::Component*> Explore(host::Component* from) const;
  std::vector<host::Vec3> RouteBetween(host::Component* from, host::Component* to) const;
  std::vector<bool> ReachableIslands() const;
  bool IsIn(const std::vector<bool>& reachable, const host::Component* island) const;
  host::Component* NearestUnfinishedPiece(host::Vec3 from) const;
  host::SceneObject* NearestBuyZone(host::Component* island, host::Vec3 from) const;
  host::Component* CheapestBuyableIsland() const;

  Engine& engine_;
  bool surveyed_ = false;
  host::Component* dig_ = nullptr;
  host::Component* currency_ = nullptr;
  host::Component* upgrades_component_ = nullptr;
  host::SceneObject* market_ = nullptr;
  host::SceneObject* shop_ = nullptr;
  float marketReach_ = 0;  // beyond this flat distance from the market the digger is out of its zone
  std::vector<host::Component*> pieces_;
  std::vector<IslandInfo> islandList_;
  std::vector<host::SceneObject*> buyZones_;

  Goal goal_ = Goal::Dig;
  host::Component* targetPiece_ = nullptr;
  host::Component* targetIsland_ = nullptr;
  bool pointerDown_ = false;
  bool soldThisTrip_ = false;
  float stonesAtTripStart_ = 0;
  bool leavingMarket_ = false;  // in the market's zone without a sale: out first, then back in
  double nextDecision_ = 0;
  double nextMoneyReport_ = 0;
  host::Vec3 lastPosition_;
  double stuckSince_ = -1;
  double unstickUntil_ = 0;
  host::Vec3 unstickDirection_;

  int lastLevel_ = -1;
  std::vector<bool> wasActivated_;
  int upgrades_ = 0;
  int islands_ = 0;
};

}  // namespace engine
