#pragma once
// One island of the world grid: locked, buyable or active; finds its neighbours by
// position, takes payments that grow with momentum, and on purchase reveals its neighbours,
// joins its ground to an active neighbour's and records the purchase.
#include <cstdint>
#include <vector>

#include "host/host.h"
#include "world/dig_zone.h"

namespace game {

class Island : public host::Component {
 public:
  struct SideData {
    host::Ref<Island> NeighborIsland;
    host::Ref<host::SceneObject> BorderObject;
    host::Ref<host::SceneObject> LineWrapper;
    host::Ref<host::SceneObject> ExtraSideBorder;
    static void Reflect(host::TypeBuilder<SideData>& t);
  };

  Island();

  void Pay(int amount);
  void MakeVisible();
  void NotifyNeighbors();
  void GivePiecesAway();
  void SetupIsland();
  void MakeBuyIsland();

  int CurrentCost() const { return _currentCost; }
  void SetCurrentCost(int cost) { _currentCost = cost; }
  bool Activated() const { return _activated; }
  void SetActivated(bool value);
  bool Visible() const { return _visible; }
  void SetVisible(bool value) { _visible = value; }
  host::SceneObject* CellObject() const { return _cellObject.Get(); }
  void SetCellObject(host::SceneObject* cell) { _cellObject = cell; }
  game::DigZone* DigZone() const { return _digZone.Get(); }
  // How many side records the first-frame set-up listed (for tools and tests).
  int NeighborsCount() const { return static_cast<int>(_neighborsList.size()); }

  void OnCreate() override;
  void OnFirstFrame() override;
  void OnFrame() override;
  static void Reflect(host::TypeBuilder<Island>& t);

 private:
  SideData& LeftNeighbor() { return _leftNeighbor; }
  SideData& RightNeighbor() { return _rightNeighbor; }
  SideData& TopNeighbor() { return _topNeighbor; }
  SideData& BottomNeighbor() { return _bottomNeighbor; }

  int _cost = 0;
  int _currentCost = 0;
  host::Ref<host::TextLabel> _costText;
  host::Ref<host::SceneObject> _buyWrapper;
  host::Ref<host::SceneObject> _islandWrapper;
  bool _activated = false;
  bool _visible = false;
  host::Ref<game::DigZone> _digZone;
  SideData _leftNeighbor;
  SideData _rightNeighbor;
  SideData _topNeighbor;
  SideData _bottomNeighbor;
  std::vector<SideData*> _neighborsList;
  float _payPower = 0;
  host::Ref<host::SceneObject> _cellObject;
  // The frame whose share of the momentum's wind-down has been taken (see DecayPayPower).
  uint64_t _payPowerFrame = 0;
  void DecayPayPower();
  // Bought, but no neighbour's ground could be joined yet (see JoinNeighbor).
  bool _awaitingJoin = false;
  bool _activeFromScene = false;  // active before any purchase: the ground's starting point
  bool JoinNeighbor();
  void JoinAfterActivation();
  void OpenAsBought();
  void RestoreRemainingCost();
  // Locked with no open island beside it: nothing that moves gets near its zones.
  bool _outOfReach = false;
  bool OpenAround() const;
  template <class Fn>
  void ForEachAround(Fn&& fn) const;
  void LeaveReachIfClosedAround();
  void BringAroundIntoReach();
};

}  // namespace game
