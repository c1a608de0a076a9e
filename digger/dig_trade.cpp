// The digger's stone stack and its trade zones: stones arriving fill the stack on its back,
// the market sells every stone as a burst of coin pickups, the shop zone opens the upgrade
// panel. The island buy zone is handled in dig_island_payment.cpp.
#include <algorithm>

#include "digger/dig.h"
#include "economy/collectable.h"
#include "economy/currency_manager.h"
#include "economy/upgrade_manager.h"

namespace game {

namespace {
constexpr const char* kMarketTag = "Market";
constexpr const char* kShopTag = "ShovelShop";
constexpr const char* kBuyIslandTag = "BuyIsland";

// Where a sale's coins appear, relative to the market, and the spread of their pushes.
constexpr float kCoinSpawnHeight = 1.5f;
constexpr float kCoinSpread = 0.5f;
constexpr float kVerticalPushMin = 0.25f;
constexpr float kVerticalPushMax = 2.5f;
constexpr float kHorizontalPushMin = 0.5f;
constexpr float kHorizontalPushMax = 1.5f;
// The most coins one sale throws, as a piece throws at most 1,000 pickups a strike: a scene's
// _coinCount of two billion must not make two billion objects in one frame.
constexpr int kMaxCoinsPerSale = 1000;
}  // namespace

void Dig::AddStone() {
  // A digger without stack slots still counts the stone; there is just nothing to show.
  if (!_stonesList.empty()) {
    if (_currentStoneIndex < 0 || static_cast<size_t>(_currentStoneIndex) >= _stonesList.size()) _currentStoneIndex = 0;
    if (host::SceneObject* slot = _stonesList[static_cast<size_t>(_currentStoneIndex)].Get()) slot->SetActive(true);
    ++_currentStoneIndex;
  }
  host::audio::Play(host::Sound::StoneLanded);
  if (CurrencyManager* wallet = CurrencyManager::Instance()) wallet->ModifyStones(1);
}

void Dig::ClearStack() {
  for (const auto& slot : _stonesList)
    if (host::SceneObject* s = slot.Get()) s->SetActive(false);
  _currentStoneIndex = 0;
}

void Dig::OnZoneEnter(host::Collider& other) {
  host::SceneObject& zone = other.Object();
  if (zone.CompareTag(kMarketTag)) SellStones(zone);
  if (zone.CompareTag(kShopTag)) {
    if (UpgradeManager* shop = UpgradeManager::Instance()) shop->OpenShovelShopUI();
  }
  if (zone.CompareTag(kBuyIslandTag)) EnterBuyZone(zone);
}

void Dig::OnZoneExit(host::Collider& other) {
  host::SceneObject& zone = other.Object();
  if (zone.CompareTag(kShopTag)) {
    if (UpgradeManager* shop = UpgradeManager::Instance()) shop->CloseShovelShopUI();
  }
  if (zone.CompareTag(kBuyIslandTag)) ExitBuyZone();
}

void Dig::SellStones(host::SceneObject& market) {
  CurrencyManager* wallet = CurrencyManager::Instance();
  if (!wallet) return;
  const float stones = wallet->CurrentStones();
  const float price = wallet->StoneCost();
  ClearStack();
  wallet->ModifyStones(-wallet->CurrentStones());

  // A scene asking for fewer than one coin still pays the sale out, as one coin, rather
  // than dividing by zero or losing the stones' value; one asking for more than a sale can
  // throw pays it in the most coins a sale throws, each carrying its larger share.
  const int coins = std::clamp(_coinCount, 1, kMaxCoinsPerSale);
  const float value = stones / static_cast<float>(coins) * price;
  if (value == 0) return;
  host::audio::Play(host::Sound::Sale);
  const host::SceneObject* prefab = _coinPrefab.Get();
  if (!prefab) return;

  const host::Vec3 zone = market.Position();
  for (int i = 0; i < coins; ++i) {
    const float dx = host::random::Range(-kCoinSpread, kCoinSpread);
    const float dz = host::random::Range(-kCoinSpread, kCoinSpread);
    host::SceneObject* coin = host::scene::Instantiate(
        *prefab, host::Vec3(zone.x + dx, zone.y + kCoinSpawnHeight, zone.z + dz), host::Quat::Identity());
    if (!coin) continue;
    if (Collectable* pickup = coin->GetComponent<Collectable>()) pickup->SetCoinValue(value);
    host::RigidBody* body = coin->GetComponent<host::RigidBody>();
    const float up = host::random::Range(kVerticalPushMin, kVerticalPushMax);
    if (body) body->AddForce(host::Vec3::Up() * _coinVerticalForce * up);
    const float out = host::random::Range(kHorizontalPushMin, kHorizontalPushMax);
    if (body) body->AddForce((coin->Position() - zone).Normalized() * _coinHorizontalForce * out);
  }
}

}  // namespace game
