// The digger's island purchases: standing in a buy zone pays the island every frame while
// there is whole money, and each payment is shown by a volley of pooled coins that fly from
// above the digger's head to the island.
#include <climits>

#include "digger/dig.h"
#include "economy/currency_manager.h"
#include "world/island.h"

namespace game {

namespace {
// The countdown armed by a payment: the volley follows in the next frame.
constexpr float kVolleyArmDelay = 0.01f;
// Coins pop out this far above the digger, scattered within this radius.
constexpr host::Vec3 kCoinSpawnLift{0.0f, 1.0f, 0.0f};
constexpr float kCoinSpawnScatter = 0.5f;

int WholeMoney() {
  const CurrencyManager* wallet = CurrencyManager::Instance();
  if (!wallet) return 0;
  const float money = wallet->CurrentMoney();
  if (!(money > 0.0f)) return 0;
  if (money >= static_cast<float>(INT_MAX)) return INT_MAX;
  return static_cast<int>(money);
}
}  // namespace

void Dig::TickCoinVolley() {
  if (_buyCoinSpawnTimer <= 0) return;
  _buyCoinSpawnTimer -= host::time::Delta();
  if (_buyCoinSpawnTimer <= 0) {
    ShootByCoin();
    _buyCoinSpawnTimer = _buyCoinSpawnDelay;
  }
}

void Dig::FillCoinPool() {
  while (!_buyCoinsPool.Empty()) _buyCoinsPool.PopFront();
  for (const host::Ref<BuyCoin>& coin : _buyCoinsList)
    if (coin.Alive()) _buyCoinsPool.PushBack(coin);
}

void Dig::EnterBuyZone(host::SceneObject& zone) { _tempBuyIsland = zone.GetComponentInParent<Island>(); }

void Dig::ExitBuyZone() { _tempBuyIsland.Reset(); }

void Dig::PayForIsland() {
  Island* island = _tempBuyIsland.Get();
  // An island on its way out of the scene is as good as gone: paying it would lose money.
  if (WholeMoney() == 0 || !island || island->Object().DestroyPending()) {
    _buyCoinSpawnTimer = 0;
    return;
  }
  if (island->Activated()) {
    _tempBuyIsland.Reset();
    return;
  }
  island->Pay(1);
  if (WholeMoney() == 0) return;
  _currentCoinTarget = island->Object().Position();
  _buyCoinSpawnTimer = kVolleyArmDelay;
}

void Dig::ShootByCoin() {
  const host::Vec3 origin = Object().Position() + kCoinSpawnLift;
  for (int i = 0; static_cast<float>(i) < _buyCoinSpawnCount; ++i) {
    // A pool that runs dry shoots what it has; coins destroyed by the scene are dropped.
    BuyCoin* coin = nullptr;
    while (!coin && !_buyCoinsPool.Empty()) coin = _buyCoinsPool.PopFront().Get();
    if (!coin) return;
    host::SceneObject& object = coin->Object();
    object.SetPosition(origin + host::random::InsideUnitSphere() * kCoinSpawnScatter);
    object.SetActive(true);
    coin->SetDestination(_currentCoinTarget);
  }
}

void Dig::ReturnToPool(BuyCoin* buyCoin) {
  if (buyCoin) _buyCoinsPool.PushBack(buyCoin);
}

}  // namespace game
