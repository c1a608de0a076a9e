#pragma once
// Groups an island's pieces: owns them, counts those left, restores them all after a delay
// once every one is dug out, and hands them over when its island joins a neighbour.
#include <vector>

#include "host/host.h"

namespace game {

class Piece;

class DigZone : public host::Component {
 public:
  struct SideData {
    host::Ref<host::SceneObject> BorderObject;
    host::Ref<host::SceneObject> LineWrapper;
    host::Ref<host::SceneObject> ExtraSideBorder;
    static void Reflect(host::TypeBuilder<SideData>& t);
  };

  const std::vector<host::Ref<Piece>>& PiecesList() const { return _piecesList; }
  int PiecesLeft() const { return _piecesLeft; }
  void SetPiecesLeft(int value);
  DigZone* OwnerZone() const { return _ownerZone.Get(); }
  void SetOwnerZone(DigZone* zone) { _ownerZone = zone; }

  void GivePiecesAway(DigZone* lucker);
  void AddPieces(const std::vector<Piece*>& newPieces);

  void OnCreate() override;
  void OnFirstFrame() override;
  void OnFrame() override;
  static void Reflect(host::TypeBuilder<DigZone>& t);

  float _restoreDelay = 0;  // public, set by the scene

 private:
  std::vector<host::Ref<Piece>> _piecesList;
  int _piecesLeft = 0;
  SideData _leftSide;
  SideData _rightSide;
  SideData _topSide;
  SideData _bottomSide;
  float _restoreTimer = 0;
  host::Ref<DigZone> _ownerZone;

  // With pieces left and no countdown running the frame hook has nothing to do: it pauses,
  // keeping its place among the frame hooks, until the count drops below one.
  void PauseWhileIdle();
};

}  // namespace game
