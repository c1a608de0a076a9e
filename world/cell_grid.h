#pragma once
// A rectangular placement grid of cells: spawned from a template in rows and columns (on
// the terrain if asked) or adopted from the scene, wired to their neighbours, and claimed
// for owners by radius, given back by owner, or claimed and hidden directly.
#include <vector>

#include "host/host.h"

namespace game {

class Cell;

class CellGrid : public host::Component {
 public:
  // One claim made by radius: who claimed, and the cells taken, in the order taken.
  struct CellOwnData {
    CellOwnData() = default;
    explicit CellOwnData(host::SceneObject* owner) : Owner(owner) {}
    host::Ref<host::SceneObject> Owner;
    std::vector<host::Ref<host::SceneObject>> OwnedCells;
    static void Reflect(host::TypeBuilder<CellOwnData>& t);
  };

  void CreateSpawnGrid();
  void SetupExternalGrid();
  void OccupyPlace(host::SceneObject* newOwner, float radius);
  void ReleasePlace(host::SceneObject* exOwner);
  void OccupyCells(const std::vector<host::SceneObject*>& _cellsForOccupy);

  // The grid's own list of free cells (not a copy): later claims and releases show in it.
  const std::vector<host::Ref<host::SceneObject>>& FreeCellObjectList() const { return _freeCellObjectList; }
  const std::vector<host::Ref<host::SceneObject>>& CellObjectList() const { return _cellObjectList; }
  const std::vector<CellOwnData>& CellOwnersList() const { return _cellOwnersList; }
  Cell* CentralCell() const { return _centralCell.Get(); }
  void SetCentralCell(Cell* cell) { _centralCell = cell; }

  void OnCreate() override;
  static void Reflect(host::TypeBuilder<CellGrid>& t);

 private:
  // Adds one cell object to the grid at row r, column c: membership, parent, links, mesh
  // and the central-cell test.
  struct LinkState;
  void AddCell(host::SceneObject& cellObject, int row, int column, LinkState& state);
  void RemoveFree(const host::SceneObject* cellObject);

  host::Ref<host::SceneObject> _cellPrefab;
  host::Ref<host::SceneObject> _startPointTransform;
  host::Vec3 _startPoint;
  int _gridSizeX = 0;
  int _gridSizeZ = 0;
  float _gridCellStepX = 0;
  float _gridCellStepZ = 0;
  float _yOffset = 0;
  std::vector<host::Ref<host::SceneObject>> _cellObjectList;
  std::vector<host::Ref<host::SceneObject>> _freeCellObjectList;
  std::vector<CellOwnData> _cellOwnersList;
  host::Ref<Cell> _centralCell;
  bool _externalGridEnabled = false;
  std::vector<host::Ref<host::SceneObject>> _externalCellList;
  bool _terrainBasedGrid = false;
  bool _oneLayerMode = false;
  bool _disableCellMeshes = false;
};

}  // namespace game
