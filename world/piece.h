#pragma once
// A diggable block of ground: sinks step by step when struck, throws stone pickups while it
// sinks, and glides back up when its zone restores it.
#include "host/host.h"

namespace game {

class DigZone;

class Piece : public host::Component {
 public:
  DigZone* Owner() const;
  void SetOwner(DigZone* zone);
  bool Completed() const { return _completed; }

  void SetShift(int count);
  void SetRestore();

  void OnCreate() override;
  void OnFirstFrame() override;
  void OnFrame() override;
  static void Reflect(host::TypeBuilder<Piece>& t);

 private:
  int _shiftCount = 0;
  float _minShiftValue = 0;
  float _maxShiftDistance = 0;
  float _currentShiftDistance = 0;
  float _currentCollectableSpawnDistance = 0;
  float _collectableSpawnShift = 0;
  float _shiftSpeed = 0;
  float _collectableSpawnShiftPercent = 0;
  int _currentShiftCount = 0;
  host::Vec3 _newShiftPosition;
  host::Vec3 _startPosition;
  host::Ref<host::SceneObject> _digParticlesPrefab;
  host::Ref<host::SceneObject> _collectablePrefab;
  float _collectableVerticalForce = 0;
  float _collectableHorizontalForce = 0;
  host::Ref<DigZone> _owner;
  bool _completed = false;
  bool _activated = false;
};

}  // namespace game
