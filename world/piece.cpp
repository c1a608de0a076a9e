// A diggable block of ground. A strike sinks it by whole steps and it glides down to the new
// height; while it sinks it throws stone pickups out of the ground at regular depth intervals.
// Once all its steps are taken it is completed and takes one off its zone's count; a restore
// sends it gliding back up to where it started.
//
// Only a gliding piece is called every frame: a piece at rest asks for no frame hook, so a
// field of idle pieces costs nothing.
#include "world/piece.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "digger/dig.h"
#include "world/dig_zone.h"

namespace game {

namespace {
// Height of the first thrown pickup above the piece, and the gap between pickups of a burst.
constexpr float kFirstPickupHeight = 0.5f;
constexpr float kPickupSpacing = 0.35f;
// Spin given to every thrown pickup, about the world x axis.
constexpr host::Vec3 kPickupTorque{20.0f, 0.0f, 0.0f};
// The dig effect appears this far above the piece and lives this long.
constexpr float kEffectHeight = 0.3f;
constexpr float kEffectLifetime = 3.0f;
// Most pickups one strike throws. Far above anything a playable scene asks for; it only
// stops a vanishingly small pickup interval from flooding the scene.
constexpr int kMaxPickupsPerStrike = 1000;

// "<accumulator> <interval>", built on the stack: each number fits a short string.
void LogAccumulator(float accumulator, float interval) {
  const std::string a = host::FormatFloat(accumulator);
  const std::string b = host::FormatFloat(interval);
  char line[80];
  const size_t na = std::min(a.size(), sizeof line / 2 - 1);
  const size_t nb = std::min(b.size(), sizeof line / 2 - 1);
  std::memcpy(line, a.data(), na);
  line[na] = ' ';
  std::memcpy(line + na + 1, b.data(), nb);
  host::log::Write(std::string_view(line, na + 1 + nb));
}

// Throws `count` pickups out of the ground at `at`, stacked in a column, each pushed up and
// away from the digger and set spinning.
void ThrowPickups(const host::SceneObject& prefab, host::Vec3 at, int count, float verticalForce,
                  float horizontalForce) {
  const Dig* dig = Dig::Instance();
  float height = kFirstPickupHeight;
  for (int k = 0; k < count; ++k, height += kPickupSpacing) {
    host::SceneObject* copy =
        host::scene::Instantiate(prefab, host::Vec3(at.x, at.y + height, at.z), host::Quat::Identity());
    if (!copy) continue;
    host::RigidBody* body = copy->GetComponent<host::RigidBody>();
    if (!body) continue;
    body->AddForce(host::Vec3::Up() * verticalForce);
    // The full direction from the digger, zero when the two coincide.
    const host::Vec3 away = dig ? (copy->Position() - dig->Object().Position()).Normalized() : host::Vec3::Zero();
    body->AddForce(away * horizontalForce);
    body->AddTorque(kPickupTorque);
  }
}
}  // namespace

DigZone* Piece::Owner() const { return _owner.Get(); }

void Piece::SetOwner(DigZone* zone) { _owner = zone; }

// Run-time values, never taken from the scene: a piece starts untouched, and its zone claims
// it at the zone's first frame.
void Piece::OnCreate() {
  _currentShiftDistance = 0;
  _currentCollectableSpawnDistance = 0;
  _currentShiftCount = 0;
  _newShiftPosition = host::Vec3::Zero();
  _startPosition = host::Vec3::Zero();
  _completed = false;
  _activated = false;
  _owner.Reset();
}

void Piece::OnFirstFrame() {
  // A piece needs at least one step to full depth; fewer would divide the depth by zero or
  // turn the steps upward.
  if (_shiftCount < 1) _shiftCount = 1;
  _currentShiftCount = _shiftCount;
  _startPosition = Object().Position();
  _newShiftPosition = _startPosition;
  _collectableSpawnShift = (_maxShiftDistance / 100.0f) * _collectableSpawnShiftPercent;
  _minShiftValue = _maxShiftDistance / static_cast<float>(_shiftCount);
  // Resting where it starts: nothing to glide toward until a strike or a restore.
  SetFrameHookWanted(false);
}

void Piece::OnFrame() {
  if (!_activated) {
    SetFrameHookWanted(false);
    return;
  }
  // A negative speed would push the piece away from its target without end; it stands still.
  const float speed = _shiftSpeed > 0.0f ? _shiftSpeed : 0.0f;
  const host::Vec3 next = host::StepToward(Object().Position(), _newShiftPosition, speed * host::time::Delta());
  Object().SetPosition(next);
  if (next.ExactlyEquals(_newShiftPosition)) SetFrameHookWanted(false);
}

void Piece::SetShift(int count) {
  _activated = true;
  // A struck piece glides toward its target; the hook switches itself off once it is there.
  SetFrameHookWanted(true);
  if (_completed) return;
  host::audio::Play(host::Sound::DigHit);

  // A negative power would lift the piece and give back steps it never took.
  const int steps = std::max(0, std::min(_currentShiftCount, count));
  float drop = _minShiftValue * static_cast<float>(steps);
  _currentShiftDistance += drop;
  if (_currentShiftDistance > _maxShiftDistance) {
    // Rounding has carried the total past full depth: only the excess counts as this drop.
    drop = _currentShiftDistance - _maxShiftDistance;
    _currentShiftCount = 0;
  }

  _currentCollectableSpawnDistance += drop;
  if (_currentCollectableSpawnDistance >= _collectableSpawnShift) {
    LogAccumulator(_currentCollectableSpawnDistance, _collectableSpawnShift);
    // An interval of zero or less has no whole intervals to count: nothing is thrown and the
    // accumulator is left as it is.
    if (_collectableSpawnShift > 0.0f) {
      const float intervals = _currentCollectableSpawnDistance / _collectableSpawnShift;
      const int whole = intervals >= static_cast<float>(INT_MAX) ? INT_MAX : static_cast<int>(intervals);
      const int pickups = std::min(whole - 1, kMaxPickupsPerStrike);
      // Thrown from where the gliding piece is now, not from its target.
      if (const host::SceneObject* prefab = _collectablePrefab.Get(); prefab && pickups > 0)
        ThrowPickups(*prefab, Object().Position(), pickups, _collectableVerticalForce, _collectableHorizontalForce);
      _currentCollectableSpawnDistance -= _collectableSpawnShift;
    }
  }

  _newShiftPosition.y -= drop;

  bool completes = _currentShiftCount == 0;
  if (!completes) {
    _currentShiftCount -= steps;
    completes = _currentShiftCount == 0;
  }
  if (completes) {
    _completed = true;
    if (DigZone* zone = _owner.Get()) zone->SetPiecesLeft(zone->PiecesLeft() - 1);
  }

  if (const host::SceneObject* effect = _digParticlesPrefab.Get()) {
    const host::Vec3 at = Object().Position();
    host::SceneObject* copy =
        host::scene::Instantiate(*effect, host::Vec3(at.x, at.y + kEffectHeight, at.z), host::Quat::Identity());
    if (copy) host::scene::Destroy(*copy, kEffectLifetime);
  }
}

void Piece::SetRestore() {
  _completed = false;
  _currentShiftDistance = 0;
  _currentCollectableSpawnDistance = 0;
  _currentShiftCount = _shiftCount;
  _newShiftPosition = _startPosition;
  // A piece that was ever struck glides back up; an untouched one is already there.
  if (_activated) SetFrameHookWanted(true);
}

void Piece::Reflect(host::TypeBuilder<Piece>& t) {
  t.Field("_shiftCount", &Piece::_shiftCount)
      .Field("_minShiftValue", &Piece::_minShiftValue)
      .Field("_maxShiftDistance", &Piece::_maxShiftDistance)
      .Field("_currentShiftDistance", &Piece::_currentShiftDistance)
      .Field("_currentCollectableSpawnDistance", &Piece::_currentCollectableSpawnDistance)
      .Field("_collectableSpawnShift", &Piece::_collectableSpawnShift)
      .Field("_shiftSpeed", &Piece::_shiftSpeed)
      .Field("_collectableSpawnShiftPercent", &Piece::_collectableSpawnShiftPercent)
      .Field("_currentShiftCount", &Piece::_currentShiftCount)
      .Field("_newShiftPosition", &Piece::_newShiftPosition)
      .Field("_startPosition", &Piece::_startPosition)
      .Field("_digParticlesPrefab", &Piece::_digParticlesPrefab)
      .Field("_collectablePrefab", &Piece::_collectablePrefab)
      .Field("_collectableVerticalForce", &Piece::_collectableVerticalForce)
      .Field("_collectableHorizontalForce", &Piece::_collectableHorizontalForce)
      .Field("Owner", &Piece::_owner)
      .Field("_completed", &Piece::_completed)
      .Field("_activated", &Piece::_activated)
      .Property("Completed", &Piece::Completed)
      .Method("SetShift", &Piece::SetShift)
      .Method("SetRestore", &Piece::SetRestore);
}
HOST_REGISTER_COMPONENT(Piece)

}  // namespace game
