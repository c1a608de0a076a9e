// An island's diggable ground as one group: the zone owns its pieces, counts those still to
// be dug, restores them all once every one is dug out and its delay has passed, and hands
// them to a neighbour's zone when its island joins that neighbour.
#include "world/dig_zone.h"

#include "world/piece.h"

namespace game {

void DigZone::SideData::Reflect(host::TypeBuilder<SideData>& t) {
  t.Field("BorderObject", &SideData::BorderObject)
      .Field("LineWrapper", &SideData::LineWrapper)
      .Field("ExtraSideBorder", &SideData::ExtraSideBorder);
}

// Run-time values, never taken from the scene; the first frame counts the pieces.
void DigZone::OnCreate() {
  _piecesLeft = 0;
  _restoreTimer = 0;
  _ownerZone.Reset();
}

void DigZone::OnFirstFrame() {
  for (const host::Ref<Piece>& entry : _piecesList)
    if (Piece* piece = entry.Get()) piece->SetOwner(this);
  _piecesLeft = static_cast<int>(_piecesList.size());
  PauseWhileIdle();
}

void DigZone::SetPiecesLeft(int value) {
  _piecesLeft = value;
  if (_piecesLeft < 1) ResumeFrameHook();
}

void DigZone::PauseWhileIdle() {
  if (_piecesLeft >= 1 && !(_restoreTimer > 0)) PauseFrameHook();
}

void DigZone::OnFrame() {
  // The count is refilled at once; the pieces themselves come back when the delay is over.
  if (_piecesLeft < 1) {
    _piecesLeft = static_cast<int>(_piecesList.size());
    _restoreTimer = _restoreDelay;
  }
  if (_restoreTimer > 0) {
    _restoreTimer -= host::time::Delta();
    if (_restoreTimer <= 0) {
      for (const host::Ref<Piece>& entry : _piecesList)
        if (Piece* piece = entry.Get()) piece->SetRestore();
    }
  }
  PauseWhileIdle();
}

void DigZone::GivePiecesAway(DigZone* lucker) {
  // Giving the pieces to nobody, or to this zone itself, would empty the list and lose them.
  if (!lucker || lucker == this) return;

  host::log::Write(host::Describe(*lucker));
  lucker->_piecesList.insert(lucker->_piecesList.end(), _piecesList.begin(), _piecesList.end());
  lucker->_piecesLeft += static_cast<int>(_piecesList.size());
  for (const host::Ref<Piece>& entry : _piecesList)
    if (Piece* piece = entry.Get()) piece->SetOwner(lucker);
  _piecesLeft = 0;
  _piecesList.clear();
  ResumeFrameHook();  // a count of 0 is work for the frame hook, should the zone be switched on again
  SetEnabled(false);
  // Point straight at the zone that finally holds the pieces.
  DigZone* final = lucker->OwnerZone();
  _ownerZone = final ? final : lucker;
}

void DigZone::AddPieces(const std::vector<Piece*>& newPieces) {
  for (Piece* piece : newPieces) _piecesList.emplace_back(piece);
  _piecesLeft += static_cast<int>(newPieces.size());
  for (Piece* piece : newPieces)
    if (piece) piece->SetOwner(this);
}

void DigZone::Reflect(host::TypeBuilder<DigZone>& t) {
  t.Field("_piecesList", &DigZone::_piecesList)
      .Field("PiecesLeft", &DigZone::_piecesLeft)
      .Field("_leftSide", &DigZone::_leftSide)
      .Field("_rightSide", &DigZone::_rightSide)
      .Field("_topSide", &DigZone::_topSide)
      .Field("_bottomSide", &DigZone::_bottomSide)
      .Field("_restoreDelay", &DigZone::_restoreDelay)
      .Field("_restoreTimer", &DigZone::_restoreTimer)
      .Field("OwnerZone", &DigZone::_ownerZone)
      .Property("PiecesLeft", &DigZone::PiecesLeft)
      .Method("GivePiecesAway", &DigZone::GivePiecesAway);
}
HOST_REGISTER_COMPONENT(DigZone)

}  // namespace game
