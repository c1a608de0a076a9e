// The digger at work: a throttled look for unfinished pieces in reach of the shovel, which
// also sets the walking speed; the stroke that sinks every piece in reach; and the animation
// flags that keep the dig animation playing while there is work and shortly after a stroke.
#include "digger/dig.h"
#include "world/piece.h"

namespace game {

namespace {
// Time between two looks for pieces.
constexpr float kCheckInterval = 0.1f;
// The dig animation keeps playing this long after a stroke.
constexpr float kDigEndHold = 0.6f;

constexpr const char* kPieceTag = "Piece";
constexpr const char* kDigParameter = "Dig";
constexpr const char* kGroundParameter = "Ground";

// The Piece of a query result whose object is tagged as a piece, or nullptr.
Piece* PieceOf(host::Collider* collider) {
  if (!collider) return nullptr;
  host::SceneObject& object = collider->Object();
  if (!object.CompareTag(kPieceTag)) return nullptr;
  return object.GetComponent<Piece>();
}

// The queries are centred on the shovel's point at world height 0, whatever the point's own
// height: the pieces' colliders sit around that height.
host::Vec3 DigCentre(const host::Ref<host::SceneObject>& digPoint, const host::SceneObject& self) {
  const host::SceneObject* point = digPoint.Get();
  const host::Vec3 at = point ? point->Position() : self.Position();
  return host::Vec3(at.x, 0.0f, at.z);
}

// A negative reach finds nothing rather than asking the physics world a meaningless query.
int QueryReach(host::Vec3 centre, float range, std::array<host::Collider*, Dig::kQuerySlots>& slots) {
  if (!(range >= 0.0f)) return 0;
  const int count = host::physics::OverlapSphere(centre, range, slots.data(), Dig::kQuerySlots, host::physics::kAllLayers);
  return count < Dig::kQuerySlots ? count : Dig::kQuerySlots;
}
}  // namespace

void Dig::CheckForPieces() {
  if (_checkPiecesTimer > 0) return;
  _checkPiecesTimer = kCheckInterval;

  host::NavAgent* agent = _agent.Get();
  const int count = QueryReach(DigCentre(_digPoint, Object()), _digRange, _tempCheckNeighbors);
  for (int i = 0; i < count; ++i) {
    const Piece* piece = PieceOf(_tempCheckNeighbors[static_cast<size_t>(i)]);
    if (piece && !piece->Completed()) {
      if (agent) agent->SetSpeed(_digSpeed * _joystickModifier);
      _piecesNear = true;
      return;
    }
  }
  if (agent) agent->SetSpeed(_normalSpeed * _joystickModifier);
  _piecesNear = false;
}

void Dig::SingleDig() {
  if (_digTimer > 0) return;

  const int count = QueryReach(DigCentre(_digPoint, Object()), _digRange, _tempDigNeighbors);
  for (int i = 0; i < count; ++i) {
    // Completed pieces are struck too; they ignore it.
    if (Piece* piece = PieceOf(_tempDigNeighbors[static_cast<size_t>(i)])) piece->SetShift(_digPower);
  }
  _digEndTimer = kDigEndHold;
  _digTimer = _digDelay;
}

void Dig::UpdateAnimator() {
  host::Animator* animator = _animator.Get();
  if (!animator) return;
  const bool digging = _isDigging || _digEndTimer > 0;
  animator->SetBool(kGroundParameter, !digging);
  animator->SetBool(kDigParameter, digging);
}

void CallDig::SingleDig() {
  if (Dig* dig = _dig.Get()) dig->SingleDig();
}

}  // namespace game
