#pragma once
// A simple player for demos, balancing and soak runs: it digs, sells at the market, buys
// shovel upgrades and buys islands on its own, by steering the digger through the same
// pointer input a finger would give. It reads the game's state through the component
// registry only, so it works on any scene built from the game's components.
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/autoplay/nearest_grid.h"
#include "engine/core/engine.h"

namespace engine {

class Autoplayer {
 public:
  // A moment of progress worth reporting.
  struct Event {
    double time = 0;     // scaled seconds since the scene started
    std::string kind;    // "sale", "upgrade", "island", "money"
    std::string detail;  // the stones sold, the island's name, the new level
    float money = 0;
    float stones = 0;
    int level = 0;
  };

  explicit Autoplayer(Engine& engine);

  // Decides and steers for the coming frame; call before Engine::Frame.
  void BeforeFrame();

  // Called for every sale at the market, upgrade and island bought, and every
  // `moneyInterval` seconds.
  std::function<void(const Event&)> onEvent;
  double moneyInterval = 10.0;

  int UpgradesBought() const { return upgrades_; }
  int IslandsBought() const { return islands_; }

 private:
  enum class Goal { Dig, Sell, Upgrade, BuyIsland };

  struct IslandInfo {
    host::Component* island = nullptr;
    host::Vec3 position;
    // Each side's neighbour reference and border, found once by field name.
    struct Side {
      const host::FieldDesc* neighbor = nullptr;  // a ComponentRef field
      void* neighborAddress = nullptr;
      host::Ref<host::SceneObject>* border = nullptr;
    };
    std::vector<Side> sides;
    const bool* activated = nullptr;
    const bool* visible = nullptr;
    std::vector<size_t> buyZones;  // indices into buyZones_ of the zones under this island
    std::vector<size_t> pieces;    // indices into pieces_ of the pieces on its ground
  };
  struct BuyZone {
    host::SceneObject* zone = nullptr;
    int standsOn = -1;  // index of the island whose ground the zone is on
  };

  void Survey();
  void TrackProgress();
  void ChooseGoal();
  bool SteerTowards(host::Vec3 target, float arriveRadius);
  void SteerToSell();
  void ReleasePointer();
  host::Component* IslandAt(host::Vec3 p) const;
  int IndexOf(const host::Component* island) const;
  bool Activated(int island) const;
  const std::vector<host::Component*>& Explore(host::Component* from) const;
  std::vector<host::Vec3> RouteBetween(host::Component* from, host::Component* to) const;
  const std::vector<bool>& ReachableIslands() const;
  host::Component* NearestUnfinishedPiece(host::Vec3 from) const;
  bool Unfinished(size_t piece, const std::vector<bool>& reachable) const;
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
  std::vector<int> pieceIsland_;  // index into islandList_ of the island each piece stands on
  std::vector<const bool*> pieceCompleted_;  // each piece's "_completed" flag
  NearestGrid pieceGrid_;
  std::vector<IslandInfo> islandList_;
  std::unordered_map<const host::Component*, int> islandIndex_;
  // ReachableIslands, kept for the rest of the frame it was worked out in.
  mutable std::vector<bool> reachable_;
  mutable uint64_t reachableFrame_ = UINT64_MAX;
  // The last Explore, kept while no island changed and for a short while at most (a border
  // opened by other means is seen after that).
  mutable std::vector<host::Component*> explored_;
  mutable const host::Component* exploredFrom_ = nullptr;
  mutable uint64_t exploredGeneration_ = 0;
  mutable double exploredUntil_ = -1;
  uint64_t islandGeneration_ = 1;  // counts changes of any island's bought state
  std::vector<BuyZone> buyZones_;
  NearestGrid islandGrid_;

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
  int sidesteps_ = 0;  // since the digger last arrived where it was steered or got clear
  host::Vec3 sidestepFrom_;
  bool sidestepLeft_ = false;  // the side of the last sidestep: the next goes to the other

  int lastLevel_ = -1;
  float lastStones_ = 0;
  std::vector<bool> wasActivated_;
  int upgrades_ = 0;
  int islands_ = 0;
};

}  // namespace engine
