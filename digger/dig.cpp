// The digger as a whole: construction, start of play, the order of its per-frame update,
// and its movement half: walking on the navigation mesh, facing, the ground probe that keeps
// the model on the ground or on sinking pieces, and the choice of camera.
#include "digger/dig.h"

namespace game {

namespace {
host::SingletonCache<Dig> gDigInstance;

// Every layer except 2 and 9: objects on those layers never stop the ground probe.
constexpr int32_t kGroundProbeMask = -517;
static_assert(kGroundProbeMask == ~((1 << 2) | (1 << 9)));

// Where the probe starts, in the digger's own space.
constexpr host::Vec3 kProbeOrigin{0.0f, 2.0f, 0.0f};

constexpr const char* kPieceTag = "Piece";
constexpr const char* kGroundTag = "Ground";
constexpr const char* kBottomTag = "Bottom";
constexpr const char* kCollectableTag = "Collectable";
constexpr const char* kSpeedParameter = "Speed";

void SetActiveIfSet(const host::Ref<host::SceneObject>& object, bool active) {
  if (host::SceneObject* o = object.Get()) o->SetActive(active);
}
}  // namespace

// The two query buffers are fixed-size members and the coin pool starts empty, so there is
// nothing else to set up here.
Dig::Dig() = default;

Dig* Dig::Instance() { return gDigInstance.Get(); }

// Run-time values, never taken from the scene. DigPower is the shop's to set (in its own
// OnCreate, which may come first), so it is left alone.
void Dig::OnCreate() {
  _isWalking = false;
  _joystickModifier = 0;
  _cameraLow = false;
  _digTimer = 0;
  _piecesNear = false;
  _checkPiecesTimer = 0;
  _isDigging = false;
  _digEndTimer = 0;
  _currentStoneIndex = 0;
  _tempBuyIsland.Reset();
  _buyCoinSpawnTimer = 0;
  _currentCoinTarget = host::Vec3::Zero();
}

void Dig::OnFirstFrame() {
  // No stroke counts during the first _digDelay seconds.
  _digTimer = _digDelay;
  ClearStack();
  FillCoinPool();
}

void Dig::OnFrame() {
  const float dt = host::time::Delta();
  if (_checkPiecesTimer > 0) _checkPiecesTimer -= dt;
  if (_digTimer > 0) _digTimer -= dt;
  if (_digEndTimer > 0) _digEndTimer -= dt;

  TickCoinVolley();
  CheckForPieces();

  // Digging flag and camera. The probe's verdict is the previous frame's: the probe runs
  // after this choice.
  _isDigging = _piecesNear;
  const bool low = _piecesNear || _cameraLow;
  SetActiveIfSet(_defaultCamera, !low);
  SetActiveIfSet(_digCamera, low);

  RaycastGround();
  PayForIsland();
  UpdateAnimator();
  if (host::Animator* animator = _animator.Get()) animator->SetFloat(kSpeedParameter, _joystickModifier);
}

void Dig::Move(host::Vec3 direction) {
  host::NavAgent* agent = _agent.Get();
  if (direction == host::Vec3::Zero()) {
    _isWalking = false;
  } else {
    _isWalking = true;
    host::SceneObject& body = agent ? agent->Object() : Object();
    body.SetRotation(host::Quat::LookRotation(direction, host::Vec3::Up()));
  }
  // The agent keeps the digger on the walkable areas; no destination is ever set.
  if (agent && agent->Enabled()) agent->Move(direction * agent->Speed() * host::time::Delta());
}

void Dig::Stop() { _isWalking = false; }

void Dig::RaycastGround() {
  host::SceneObject* model = _modelTransform.Get();
  const host::Vec3 origin = Object().TransformPoint(kProbeOrigin);
  host::RaycastHit hit;
  if (!host::physics::Raycast(origin, host::Vec3::Down(), -1.0f, kGroundProbeMask, hit)) {
    if (model) model->SetLocalPosition(host::Vec3::Zero());
    return;
  }

  const host::SceneObject* surface = hit.object;
  if (!surface && hit.collider) surface = &hit.collider->Object();
  if (!surface) return;

  const bool piece = surface->CompareTag(kPieceTag);
  const bool ground = surface->CompareTag(kGroundTag);
  const bool bottom = surface->CompareTag(kBottomTag);
  if ((piece || ground || bottom) && model) {
    // Only the model's height follows the surface; the digger stays where the agent put it.
    const host::Vec3 at = model->Position();
    model->SetPosition(host::Vec3(at.x, hit.point.y, at.z));
  }
  // Stepping onto open ground ends the after-stroke hold at once.
  if (ground) _digEndTimer = 0;
  _cameraLow = bottom || piece || surface->CompareTag(kCollectableTag);
}

}  // namespace game
