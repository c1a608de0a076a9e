// Grid cells: place, re-place and remove the object that stands on them.
#include "world/cell.h"

#include "world/cell_grid.h"
#include "world/island.h"

namespace game {

void Cell::SetOwnerGrid(CellGrid* grid) { _ownerGrid = grid; }

// The template index starts at the first template whatever the scene says. The links and
// the claim flag are left alone: an adopting grid may already have set them.
void Cell::OnCreate() { _spawnIndex = 0; }

void Cell::SpawnPrefab() {
  if (_hasPrefab) {
    ChangeIsland();
    return;
  }
  if (_prefabsList.empty()) return;
  // An index past either end of the list starts again at the first template.
  if (_spawnIndex < 0 || static_cast<size_t>(_spawnIndex) >= _prefabsList.size()) _spawnIndex = 0;
  const host::SceneObject* original = _prefabsList[static_cast<size_t>(_spawnIndex)].Get();
  if (!original) return;

  const host::SceneObject& self = Object();
  // Made by the cell, whoever asked: the island's id, and so its stored purchase, belongs
  // to this cell on every launch.
  host::SceneObject* copy = host::scene::Instantiate(*original, self.Position(), self.Rotation(), nullptr, &self);
  if (!copy) return;
  _hasPrefab = true;
  if (Island* island = copy->GetComponent<Island>()) {
    island->SetCellObject(&Object());
    island->MakeBuyIsland();
  }
  _ownedIsland = copy;
}

void Cell::ChangeIsland() {
  const host::SceneObject* held = _ownedIsland.Get();
  if (!held) return;
  if (Island* island = held->GetComponent<Island>()) island->MakeBuyIsland();
}

void Cell::Clear() {
  if (host::SceneObject* held = _ownedIsland.Get()) host::scene::DestroyImmediate(*held);
  _hasPrefab = false;
}

void Cell::Reflect(host::TypeBuilder<Cell>& t) {
  t.Field("OwnerGrid", &Cell::_ownerGrid)
      .Field("IsBusy", &Cell::_isBusy)
      .Field("LeftNeighbor", &Cell::_leftNeighbor)
      .Field("RightNeighbor", &Cell::_rightNeighbor)
      .Field("FrontNeighbor", &Cell::_frontNeighbor)
      .Field("RearNeighbor", &Cell::_rearNeighbor)
      .Field("_prefabsList", &Cell::_prefabsList)
      .Field("_spawnIndex", &Cell::_spawnIndex)
      .Field("_ownedIsland", &Cell::_ownedIsland)
      .Field("HasPrefab", &Cell::_hasPrefab)
      .Method("SpawnPrefab", &Cell::SpawnPrefab)
      .Method("ChangeIsland", &Cell::ChangeIsland)
      .Method("Clear", &Cell::Clear);
}
HOST_REGISTER_COMPONENT(Cell)

}  // namespace game
