// Placement grid: builds its cells once at creation and hands them out to owners.
#include "world/cell_grid.h"

#include <algorithm>
#include <deque>

#include "world/cell.h"

namespace game {

// Linking state of one build: the cells waiting for their rear neighbour (the row before,
// oldest first), the last cell of the current left-right chain, and the first row that made
// any cell.
struct CellGrid::LinkState {
  std::deque<Cell*> pairing;
  Cell* chain = nullptr;
  int firstRow = -1;
};

void CellGrid::CellOwnData::Reflect(host::TypeBuilder<CellOwnData>& t) {
  t.Field("Owner", &CellOwnData::Owner).Field("OwnedCells", &CellOwnData::OwnedCells);
}

void CellGrid::OnCreate() {
  // The grid fills these itself; entries a scene lists would be cells it never built.
  _cellObjectList.clear();
  _freeCellObjectList.clear();
  _cellOwnersList.clear();
  _centralCell.Reset();
  if (_externalGridEnabled) SetupExternalGrid();
  else CreateSpawnGrid();
}

void CellGrid::AddCell(host::SceneObject& cellObject, int row, int column, LinkState& state) {
  _cellObjectList.emplace_back(&cellObject);
  cellObject.SetParent(&Object(), true);
  Cell* cell = cellObject.GetComponent<Cell>();
  if (cell) cell->SetOwnerGrid(this);

  // Left and right: a column-0 cell starts a chain; later cells extend the current one.
  if (column == 0) {
    state.chain = cell;
  } else if (state.chain) {
    if (cell) {
      cell->SetLeftNeighbor(state.chain);
      state.chain->SetRightNeighbor(cell);
    }
    state.chain = cell;
  }

  // Front and rear: each cell after the first row pairs with the oldest waiting cell. When
  // row 0 made no cell (one-layer mode) nobody would be waiting, so the first row that does
  // make cells takes row 0's part: its cells get no front link and start the queue.
  if (state.firstRow < 0) state.firstRow = row;
  if (row != state.firstRow && !state.pairing.empty()) {
    Cell* front = state.pairing.front();
    state.pairing.pop_front();
    if (front && cell) {
      front->SetRearNeighbor(cell);
      cell->SetFrontNeighbor(front);
    }
  }
  state.pairing.push_back(cell);

  if (_disableCellMeshes) {
    if (auto* mesh = cellObject.GetComponent<host::Renderer>()) mesh->SetEnabled(false);
  }
}

void CellGrid::CreateSpawnGrid() {
  const host::SceneObject* startTransform = _startPointTransform.Get();
  const host::Vec3 origin = startTransform ? startTransform->Position() : _startPoint;
  const host::SceneObject* prefab = _cellPrefab.Get();
  const host::Vec3 gridPosition = Object().Position();
  const bool sampleTerrain = _terrainBasedGrid && host::terrain::HasActive();

  LinkState state;
  float z = origin.z;
  for (int r = 0; r < _gridSizeZ; ++r) {
    float x = origin.x;
    for (int c = 0; c < _gridSizeX; ++c) {
      const float h = sampleTerrain ? host::terrain::SampleHeight(host::Vec3(x, origin.y, z)) : origin.y;
      if (_oneLayerMode && h != gridPosition.y) {
        x += _gridCellStepX;
        continue;
      }
      if (prefab) {
        host::SceneObject* copy =
            host::scene::Instantiate(*prefab, host::Vec3(x, h + _yOffset, z), host::Quat::Identity(), nullptr, &Object());
        if (copy) {
          AddCell(*copy, r, c, state);
          if (copy->Position() == gridPosition) {
            if (Cell* cell = copy->GetComponent<Cell>()) _centralCell = cell;
          }
        }
      }
      x += _gridCellStepX;
    }
    z -= _gridCellStepZ;
  }
  _freeCellObjectList.insert(_freeCellObjectList.end(), _cellObjectList.begin(), _cellObjectList.end());
}

void CellGrid::SetupExternalGrid() {
  const host::Vec3 gridPosition = Object().Position();
  LinkState state;
  size_t k = 0;
  for (int r = 0; r < _gridSizeZ; ++r) {
    for (int c = 0; c < _gridSizeX; ++c) {
      // A list shorter than the grid ends the build rather than reading past its end.
      if (k >= _externalCellList.size()) break;
      host::SceneObject* cellObject = _externalCellList[k++].Get();
      if (!cellObject) continue;
      AddCell(*cellObject, r, c, state);
      if (cellObject->Position() == gridPosition) {
        if (Cell* cell = cellObject->GetComponent<Cell>()) _centralCell = cell;
      }
    }
  }
  _freeCellObjectList.insert(_freeCellObjectList.end(), _cellObjectList.begin(), _cellObjectList.end());
}

void CellGrid::RemoveFree(const host::SceneObject* cellObject) {
  auto it = std::find_if(_freeCellObjectList.begin(), _freeCellObjectList.end(),
                         [cellObject](const host::Ref<host::SceneObject>& r) { return r.Get() == cellObject; });
  if (it != _freeCellObjectList.end()) _freeCellObjectList.erase(it);
}

void CellGrid::OccupyPlace(host::SceneObject* newOwner, float radius) {
  if (!newOwner) return;
  _cellOwnersList.emplace_back(newOwner);
  CellOwnData& record = _cellOwnersList.back();

  std::vector<host::Collider*> found;
  host::physics::OverlapSphereAll(newOwner->Position(), radius, found, host::physics::kAllLayers);
  for (host::Collider* collider : found) {
    if (!collider) continue;
    host::SceneObject& object = collider->Object();
    Cell* cell = object.GetComponent<Cell>();
    if (!cell || cell->IsBusy() || cell->OwnerGrid() != this) continue;
    record.OwnedCells.emplace_back(&object);
    RemoveFree(&object);
    cell->SetIsBusy(true);
  }
}

void CellGrid::ReleasePlace(host::SceneObject* exOwner) {
  if (!exOwner) return;
  auto it = std::find_if(_cellOwnersList.begin(), _cellOwnersList.end(),
                         [exOwner](const CellOwnData& d) { return d.Owner.Get() == exOwner; });
  if (it == _cellOwnersList.end()) return;
  for (const host::Ref<host::SceneObject>& owned : it->OwnedCells) {
    host::SceneObject* cellObject = owned.Get();
    if (!cellObject) continue;
    cellObject->SetActive(true);
    // A released cell is free again in every sense, so a later claim by radius can take it.
    if (Cell* cell = cellObject->GetComponent<Cell>()) cell->SetIsBusy(false);
    const bool listed = std::any_of(_freeCellObjectList.begin(), _freeCellObjectList.end(),
                                    [cellObject](const host::Ref<host::SceneObject>& r) { return r.Get() == cellObject; });
    if (!listed) _freeCellObjectList.emplace_back(cellObject);
  }
  _cellOwnersList.erase(it);
}

void CellGrid::OccupyCells(const std::vector<host::SceneObject*>& _cellsForOccupy) {
  for (host::SceneObject* cellObject : _cellsForOccupy) {
    if (!cellObject) continue;
    cellObject->SetActive(false);
    RemoveFree(cellObject);
    if (Cell* cell = cellObject->GetComponent<Cell>()) cell->SetIsBusy(true);
  }
}

void CellGrid::Reflect(host::TypeBuilder<CellGrid>& t) {
  t.Field("_cellPrefab", &CellGrid::_cellPrefab)
      .Field("_startPointTransform", &CellGrid::_startPointTransform)
      .Field("_startPoint", &CellGrid::_startPoint)
      .Field("_gridSizeX", &CellGrid::_gridSizeX)
      .Field("_gridSizeZ", &CellGrid::_gridSizeZ)
      .Field("_gridCellStepX", &CellGrid::_gridCellStepX)
      .Field("_gridCellStepZ", &CellGrid::_gridCellStepZ)
      .Field("_yOffset", &CellGrid::_yOffset)
      .Field("_cellObjectList", &CellGrid::_cellObjectList)
      .Field("_freeCellObjectList", &CellGrid::_freeCellObjectList)
      .Field("_cellOwnersList", &CellGrid::_cellOwnersList)
      .Field("CentralCell", &CellGrid::_centralCell)
      .Field("_externalGridEnabled", &CellGrid::_externalGridEnabled)
      .Field("_externalCellList", &CellGrid::_externalCellList)
      .Field("_terrainBasedGrid", &CellGrid::_terrainBasedGrid)
      .Field("_oneLayerMode", &CellGrid::_oneLayerMode)
      .Field("_disableCellMeshes", &CellGrid::_disableCellMeshes)
      .Method("CreateSpawnGrid", &CellGrid::CreateSpawnGrid)
      .Method("SetupExternalGrid", &CellGrid::SetupExternalGrid)
      .Method("OccupyPlace", &CellGrid::OccupyPlace)
      .Method("ReleasePlace", &CellGrid::ReleasePlace)
      .Method("OccupyCells", &CellGrid::OccupyCells);
}
HOST_REGISTER_COMPONENT(CellGrid)

}  // namespace game
