#pragma once
// The player character. One component whose behaviour is split by concern over several
// files: movement, ground probe and cameras (dig.cpp); digging (dig_digging.cpp); the stone
// stack and the trade zones (dig_trade.cpp); paying for islands (dig_island_payment.cpp).
#include <array>
#include <vector>

#include "digger/buy_coin.h"
#include "digger/fifo_ring.h"
#include "host/host.h"

namespace game {

class Island;

class Dig : public host::Component {
 public:
  static constexpr int kQuerySlots = 20;

  Dig();
  static Dig* Instance();

  // Movement (joystick).
  void Move(host::Vec3 direction);
  void Stop();
  bool IsWalking() const { return _isWalking; }
  float JoystickModifier() const { return _joystickModifier; }
  void SetJoystickModifier(float value) { _joystickModifier = value; }
  void RaycastGround();

  // Digging.
  int DigPower() const { return _digPower; }
  void SetDigPower(int power) { _digPower = power; }
  void CheckForPieces();
  void SingleDig();
  void UpdateAnimator();

  // Stone stack and trade zones.
  void AddStone();
  void ClearStack();

  // Paying for islands.
  void PayForIsland();
  void ShootByCoin();
  void ReturnToPool(BuyCoin* buyCoin);

  void OnCreate() override;
  void OnFirstFrame() override;
  void OnFrame() override;
  void OnZoneEnter(host::Collider& other) override;
  void OnZoneExit(host::Collider& other) override;

  static void Reflect(host::TypeBuilder<Dig>& t);

 private:
  // Pieces of the per-frame update and zone hooks that live with their concern.
  void TickCoinVolley();                       // dig_island_payment.cpp
  void FillCoinPool();                         // dig_island_payment.cpp
  void EnterBuyZone(host::SceneObject& zone);  // dig_island_payment.cpp
  void ExitBuyZone();                          // dig_island_payment.cpp
  void SellStones(host::SceneObject& market);  // dig_trade.cpp

  // Movement, ground probe and cameras.
  host::Ref<host::SceneObject> _modelTransform;
  host::Ref<host::NavAgent> _agent;
  host::Ref<host::Animator> _animator;
  bool _isWalking = false;
  float _joystickModifier = 0;
  host::Ref<host::SceneObject> _defaultCamera;
  host::Ref<host::SceneObject> _digCamera;
  bool _cameraLow = false;

  // Digging.
  int _digPower = 0;
  float _digDelay = 0;
  float _digTimer = 0;
  float _digRange = 0;
  host::Ref<host::SceneObject> _digPoint;
  bool _piecesNear = false;
  float _checkPiecesTimer = 0;
  float _normalSpeed = 0;
  float _digSpeed = 0;
  bool _isDigging = false;
  float _digEndTimer = 0;
  std::array<host::Collider*, kQuerySlots> _tempCheckNeighbors{};
  std::array<host::Collider*, kQuerySlots> _tempDigNeighbors{};

  // Stone stack and trade zones.
  std::vector<host::Ref<host::SceneObject>> _stonesList;
  int _currentStoneIndex = 0;
  host::Ref<host::SceneObject> _coinPrefab;
  int _coinCount = 0;
  float _coinVerticalForce = 0;
  float _coinHorizontalForce = 0;

  // Paying for islands.
  host::Ref<Island> _tempBuyIsland;
  float _buyCoinSpawnDelay = 0;
  float _buyCoinSpawnTimer = 0;
  float _buyCoinSpawnCount = 0;
  host::Vec3 _currentCoinTarget;
  std::vector<host::Ref<BuyCoin>> _buyCoinsList;
  FifoRing<host::Ref<BuyCoin>> _buyCoinsPool;
};

// Relays the dig animation's stroke event to the digger.
class CallDig : public host::Component {
 public:
  void SingleDig();
  static void Reflect(host::TypeBuilder<CallDig>& t);

 private:
  host::Ref<Dig> _dig;
};

}  // namespace game
