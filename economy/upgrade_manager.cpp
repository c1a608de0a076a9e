// The shovel: level and power restored from the store, the price of the next upgrade, the
// purchase, and the shovel shown for the level's band.
#include "economy/upgrade_manager.h"

#include <cmath>

#include "digger/dig.h"
#include "economy/currency_manager.h"
#include "economy/number_text.h"
#include "flow/saved_keys.h"

namespace game {

namespace {
host::SingletonCache<UpgradeManager> g_instance;

constexpr float kPriceGrowth = 1.12f;
constexpr float kTenthLevelFactor = 1.2f;
constexpr float kLateLevelFactor = 1.05f;
constexpr float kLevelFactor = 1.08f;
constexpr const char* kLevelPrefix = "LEVEL ";

// 1.12 to the level, times the base cost, truncated: all in 32-bit floats.
int PriceOf(int level, int basicCost) {
  // With a base cost of 100, level 2 gives 1.2544 * 100 = 125.44, which is cut to 125.
  float growth = std::pow(kPriceGrowth, static_cast<float>(level));
  // The growth has no upper bound, so the saturating conversion holds the price at the largest int
  // at very high levels.
  return TruncToInt(growth * static_cast<float>(basicCost));
}

// The power factor of a purchase, chosen by the level it reaches.
float FactorOf(int newLevel) {
  // Tested first, so that levels 40, 50 and so on get 1.2 and not the late factor: reaching 29
  // gives 1.08, 30 gives 1.2, 31 gives 1.05.
  if (newLevel % 10 == 0) return kTenthLevelFactor;
  if (newLevel > 30) return kLateLevelFactor;
  return kLevelFactor;
}

// Bands of ten levels, the last one open-ended.
int BandOf(int level) {
  // The upper bound belongs to the band: level 10 is still band 0 and level 11 opens band 1. Zero
  // or a negative level also lands in band 0, so the result can be used as an index without a sign
  // check.
  if (level <= 10) return 0;
  if (level <= 20) return 1;
  if (level <= 30) return 2;
  return 3;
}
}  // namespace

UpgradeManager* UpgradeManager::Instance() { return g_instance.Get(); }

void UpgradeManager::OnCreate() {
  host::KeyValueStore& store = host::Store();
  // A missing key is seeded before the read, so a first run starts at level 1 and the store holds
  // that value from then on.
  if (!store.Contains(saved_keys::kShovelLevel)) store.WriteInt(saved_keys::kShovelLevel, 1);
  _currentShovelLevel = store.ReadInt(saved_keys::kShovelLevel);
  // The scene's basic power counts only until a power is stored; changing it later does not touch
  // a saved game.
  if (!store.Contains(saved_keys::kShovelPower)) store.WriteFloat(saved_keys::kShovelPower, _basicShovelPower);
  _currentShovelPower = store.ReadFloat(saved_keys::kShovelPower);

  // The digger gets a rounded whole number while the float is kept and saved, so small gains add
  // up. Starting from power 1 at level 1, five purchases reach about 1.47 and still dig with 1;
  // the sixth reaches about 1.59 and digs with 2.
  if (Dig* dig = Dig::Instance()) dig->SetDigPower(RoundHalfEvenToInt(_currentShovelPower));
  if (host::TextLabel* l = _levelText.Get()) l->SetText(kLevelPrefix + host::FormatInt(_currentShovelLevel));
  // The price is never stored but worked out from the level, so a changed base cost applies to
  // saved games too.
  _currentUpgradeCost = PriceOf(_currentShovelLevel, _basicUpgradeCost);
  if (host::TextLabel* l = _costText.Get()) l->SetText(host::FormatInt(_currentUpgradeCost));
  SetupShovelView();
}

void UpgradeManager::OpenShovelShopUI() {
  if (host::SceneObject* panel = _shovelShopUIObject.Get()) panel->SetActive(true);
}

void UpgradeManager::CloseShovelShopUI() {
  if (host::SceneObject* panel = _shovelShopUIObject.Get()) panel->SetActive(false);
}

// Pays first, then raises the level, and only then derives power, price and view, since all three
// depend on the new level.
void UpgradeManager::UpgradeShovel() {
  CurrencyManager* wallet = CurrencyManager::Instance();
  if (!wallet) return;  // no wallet, nothing to pay with
  float price = static_cast<float>(_currentUpgradeCost);
  // A balance equal to the price is enough, and a refused purchase changes nothing.
  if (wallet->CurrentMoney() < price) return;
  wallet->ModifyMoney(-price);
  host::audio::Play(host::Sound::ShovelUpgraded);

  host::KeyValueStore& store = host::Store();
  // Overflowing a signed int is undefined, so the level stops at the largest value.
  if (_currentShovelLevel < std::numeric_limits<int32_t>::max()) ++_currentShovelLevel;
  store.WriteInt(saved_keys::kShovelLevel, _currentShovelLevel);
  if (host::TextLabel* l = _levelText.Get()) l->SetText(kLevelPrefix + host::FormatInt(_currentShovelLevel));

  // Needs the level already raised: going from 9 to 10 must pick the factor for 10, which is 1.2.
  _currentShovelPower *= FactorOf(_currentShovelLevel);
  store.WriteFloat(saved_keys::kShovelPower, _currentShovelPower);
  if (Dig* dig = Dig::Instance()) dig->SetDigPower(RoundHalfEvenToInt(_currentShovelPower));

  _currentUpgradeCost = PriceOf(_currentShovelLevel, _basicUpgradeCost);
  if (host::TextLabel* l = _costText.Get()) l->SetText(host::FormatInt(_currentUpgradeCost));
  SetupShovelView();
}

// Switches on the shovel at the band's index and switches off the others. The pictures are set
// inside the same loop, so a band past the end of the shovel list leaves them as they were.
void UpgradeManager::SetupShovelView() {
  const size_t band = static_cast<size_t>(BandOf(_currentShovelLevel));
  for (size_t i = 0; i < _shovelList.size(); ++i) {
    host::SceneObject* shovel = _shovelList[i].Get();
    if (i == band) {
      if (shovel) shovel->SetActive(true);
      // A scene with fewer pictures than shovels keeps the pictures it last showed.
      if (host::ScreenImage* image = _shovelImage.Get(); image && band < _shovelSpritesList.size())
        image->SetSprite(_shovelSpritesList[band]);
      // Checked apart from the front picture, because the two sprite lists may differ in length.
      if (host::ScreenImage* image = _shovelBackImage.Get(); image && band < _shovelBackSpritesList.size())
        image->SetSprite(_shovelBackSpritesList[band]);
    } else if (shovel) {
      shovel->SetActive(false);
    }
  }
}

void UpgradeManager::Reflect(host::TypeBuilder<UpgradeManager>& t) {
  // Level, power and price are registered as fields, but OnCreate overwrites whatever a scene
  // gives for them.
  t.Field("CurrentShovelLevel", &UpgradeManager::_currentShovelLevel)
      .Field("CurrentShovelPower", &UpgradeManager::_currentShovelPower)
      .Field("_basicUpgradeCost", &UpgradeManager::_basicUpgradeCost)
      .Field("_currentUpgradeCost", &UpgradeManager::_currentUpgradeCost)
      .Field("_basicShovelPower", &UpgradeManager::_basicShovelPower)
      .Field("_shovelShopUIObject", &UpgradeManager::_shovelShopUIObject)
      .Field("_levelText", &UpgradeManager::_levelText)
      .Field("_costText", &UpgradeManager::_costText)
      .Field("_shovelList", &UpgradeManager::_shovelList)
      .Field("_shovelSpritesList", &UpgradeManager::_shovelSpritesList)
      .Names(host::AssetKind::Sprite)
      .Field("_shovelBackSpritesList", &UpgradeManager::_shovelBackSpritesList)
      .Names(host::AssetKind::Sprite)
      .Field("_shovelImage", &UpgradeManager::_shovelImage)
      .Field("_shovelBackImage", &UpgradeManager::_shovelBackImage)
      .Property("CurrentShovelLevel", &UpgradeManager::CurrentShovelLevel)
      .Property("CurrentShovelPower", &UpgradeManager::CurrentShovelPower)
      .Method("OpenShovelShopUI", &UpgradeManager::OpenShovelShopUI)
      .Method("CloseShovelShopUI", &UpgradeManager::CloseShovelShopUI)
      .Method("UpgradeShovel", &UpgradeManager::UpgradeShovel)
      .Method("SetupShovelView", &UpgradeManager::SetupShovelView);
}
HOST_REGISTER_COMPONENT(UpgradeManager)

}  // namespace game
