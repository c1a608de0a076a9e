#pragma once
// One cell of a placement grid: its place among its neighbours, whether it is claimed, and
// the object (normally an island) that it has placed on itself from one of its templates.
#include <vector>

#include "host/host.h"

namespace game {

class CellGrid;

class Cell : public host::Component {
 public:
  // Places a copy of the current template, or refreshes the held island when it has one.
  void SpawnPrefab();
  // Tells the held island that it has just been placed again.
  void ChangeIsland();
  // Removes the held object within the call.
  void Clear();

  CellGrid* OwnerGrid() const { return _ownerGrid.Get(); }
  void SetOwnerGrid(CellGrid* grid);
  bool IsBusy() const { return _isBusy; }
  void SetIsBusy(bool busy) { _isBusy = busy; }
  Cell* LeftNeighbor() const { return _leftNeighbor.Get(); }
  void SetLeftNeighbor(Cell* cell) { _leftNeighbor = cell; }
  Cell* RightNeighbor() const { return _rightNeighbor.Get(); }
  void SetRightNeighbor(Cell* cell) { _rightNeighbor = cell; }
  Cell* FrontNeighbor() const { return _frontNeighbor.Get(); }
  void SetFrontNeighbor(Cell* cell) { _frontNeighbor = cell; }
  Cell* RearNeighbor() const { return _rearNeighbor.Get(); }
  void SetRearNeighbor(Cell* cell) { _rearNeighbor = cell; }
  bool HasPrefab() const { return _hasPrefab; }
  void SetHasPrefab(bool value) { _hasPrefab = value; }

  void OnCreate() override;

  static void Reflect(host::TypeBuilder<Cell>& t);

  host::Ref<host::SceneObject> _ownedIsland;  // public: the object the cell has placed

 private:
  host::Ref<CellGrid> _ownerGrid;
  bool _isBusy = false;
  host::Ref<Cell> _leftNeighbor;
  host::Ref<Cell> _rightNeighbor;
  host::Ref<Cell> _frontNeighbor;
  host::Ref<Cell> _rearNeighbor;
  std::vector<host::Ref<host::SceneObject>> _prefabsList;
  int _spawnIndex = 0;
  bool _hasPrefab = false;
};

}  // namespace game
