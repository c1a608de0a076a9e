/*
 * Puts the real game components into a test world and fills their settings and references by field
 * name, so tests run the game's own code and read the results from the fakes. The constructor
 * installs the store, then builds the wallet, the digger and the shop, in that order. Nothing has
 * started by then, so a test can still change fields or labels before it calls Launch. After that
 * it calls the components directly or steps the world. The public pointers are views: the objects
 * belong to the world and the store to its engine.
 */
#pragma once
// A tiny scene with the wallet, the shovel shop and the digger, built in code, with a
// recording store and recording stand-ins for labels, pictures and the popup's animation.
#include <array>
#include <memory>
#include <string>

#include "digger/dig.h"
#include "economy/collectable.h"
#include "economy/currency_manager.h"
#include "economy/upgrade_manager.h"
#include "fakes.h"
#include "recording_store.h"
#include "tests/support/test_world.h"

namespace econtest {

using game::Collectable;
using game::CurrencyManager;
using game::Dig;
using game::UpgradeManager;

// Read only while the scene is being built. To change a setting afterwards, a test writes the
// component's field itself.
struct SceneOptions {
  float stoneCost = 3;
  int basicUpgradeCost = 100;
  float basicShovelPower = 1;
  int shovelCount = 4;   // shovel objects and pictures, one per band
  int stackSlots = 10;
  int coinCount = 5;
  bool withShop = true;
  bool withDigger = true;
};

// A part that is switched off leaves its pointers null and its lists empty, so a test must not
// touch shop or digger members without having asked for them.
class EconomyScene {
 public:
  explicit EconomyScene(SceneOptions options = {}, const RecordingStore* carriedFrom = nullptr) : options_(options) {
    auto owned = std::make_unique<RecordingStore>();
    // The entries are copied, not shared: the new scene starts from the old balances, but its
    // writes do not reach the earlier store, and its own log of writes starts empty.
    if (carriedFrom) owned->entries = carriedFrom->entries;  // a relaunch on the same store
    // Taken before the move below, after which owned is empty. The engine keeps the store alive,
    // and this pointer lets tests read it.
    store = owned.get();
    w.engine().SetStore(std::move(owned));
    BuildWallet();
    // The digger has to exist before the shop, because BuildShop hangs the shovels on it when
    // there is one.
    if (options.withDigger) BuildDigger();
    if (options.withShop) BuildShop();
  }

  // Starts the scene and runs the first frame, after which every component has loaded.
  void Launch() {
    w.Start();
    w.Step(1.0f / 60.0f);
  }

  template <class T>
  T& Add(host::SceneObject& o) {
    return w.Add<T>(o);
  }
  // The name is looked up at run time and the compiler cannot check it, so a field renamed in a
  // component, or given another type, has to be followed in each call here and in the tests.
  template <class T>
  T& Field(host::Component& c, std::string_view name) {
    return w.Field<T>(c, name);
  }

  TestLabel& Label(const std::string& name, host::SceneObject* parent = nullptr) {
    return w.Add<TestLabel>(w.Create(name, parent));
  }

  // Owns what the pointers below refer to, so they are valid only as long as this scene, and only
  // until the object in question is destroyed.
  TestWorld w;
  RecordingStore* store = nullptr;

  CurrencyManager* wallet = nullptr;
  TestLabel* moneyText = nullptr;
  TestLabel* stonesText = nullptr;
  TestLabel* popupText = nullptr;
  TestAnimator* popupAnimator = nullptr;
  host::SceneObject* walletObject = nullptr;

  UpgradeManager* shop = nullptr;
  TestLabel* levelText = nullptr;
  TestLabel* costText = nullptr;
  host::SceneObject* panel = nullptr;
  std::vector<host::SceneObject*> shovels;
  TestImage* shovelImage = nullptr;
  TestImage* shovelBackImage = nullptr;

  Dig* dig = nullptr;
  host::SceneObject* digger = nullptr;
  // In the same order as the digger's own list, so slots[0] is the place that the first stone
  // fills.
  std::vector<host::SceneObject*> slots;
  host::SceneObject* coinTemplate = nullptr;

 private:
  void BuildWallet() {
    walletObject = &w.Create("Wallet");
    wallet = &w.Add<CurrencyManager>(*walletObject);
    moneyText = &Label("MoneyText", walletObject);
    stonesText = &Label("StonesText", walletObject);
    // The popup's label and animator share one object under the wallet, so turning the wallet
    // would turn the popup as well, which the tilt test relies on.
    host::SceneObject& popup = w.Create("Popup", walletObject);
    popupText = &w.Add<TestLabel>(popup);
    popupAnimator = &w.Add<TestAnimator>(popup);
    Field<float>(*wallet, "_stoneCost") = options_.stoneCost;
    Field<host::Ref<host::TextLabel>>(*wallet, "_moneyText") = moneyText;
    Field<host::Ref<host::TextLabel>>(*wallet, "_stonesText") = stonesText;
    Field<host::Ref<host::TextLabel>>(*wallet, "_collectedText") = popupText;
    Field<host::Ref<host::Animator>>(*wallet, "_collectedTextAnimator") = popupAnimator;
  }

  void BuildShop() {
    host::SceneObject& shopObject = w.Create("Shop");
    shop = &w.Add<UpgradeManager>(shopObject);
    panel = &w.Create("ShopPanel", &shopObject);
    // Off from the start, so a test that finds the panel on knows that something opened it.
    panel->SetActive(false);
    levelText = &Label("LevelText", panel);
    costText = &Label("CostText", panel);
    shovelImage = &w.Add<TestImage>(w.Create("ShovelImage", panel));
    shovelBackImage = &w.Add<TestImage>(w.Create("ShovelBackImage", panel));
    Field<int>(*shop, "_basicUpgradeCost") = options_.basicUpgradeCost;
    Field<float>(*shop, "_basicShovelPower") = options_.basicShovelPower;
    Field<host::Ref<host::SceneObject>>(*shop, "_shovelShopUIObject") = panel;
    Field<host::Ref<host::TextLabel>>(*shop, "_levelText") = levelText;
    Field<host::Ref<host::TextLabel>>(*shop, "_costText") = costText;
    Field<host::Ref<host::ScreenImage>>(*shop, "_shovelImage") = shovelImage;
    Field<host::Ref<host::ScreenImage>>(*shop, "_shovelBackImage") = shovelBackImage;
    // These are references to the component's own lists, so each push_back below fills the shop
    // directly.
    auto& list = Field<std::vector<host::Ref<host::SceneObject>>>(*shop, "_shovelList");
    auto& sprites = Field<std::vector<host::Sprite>>(*shop, "_shovelSpritesList");
    auto& backs = Field<std::vector<host::Sprite>>(*shop, "_shovelBackSpritesList");
    // Without a digger the shovels still need a parent, so they go under the shop.
    host::SceneObject* holder = digger ? digger : &shopObject;
    // One index ties the three lists together: shovel 2 goes with the pictures "shovel2" and
    // "back2". They must stay equally long and in the same order.
    for (int i = 0; i < options_.shovelCount; ++i) {
      host::SceneObject& shovel = w.Create("Shovel" + std::to_string(i), holder);
      shovels.push_back(&shovel);
      list.push_back(&shovel);
      sprites.push_back(host::Sprite{"shovel" + std::to_string(i)});
      backs.push_back(host::Sprite{"back" + std::to_string(i)});
    }
  }

  void BuildDigger() {
    digger = &w.Create("Digger");
    dig = &w.Add<Dig>(*digger);
    host::SceneObject& stack = w.Create("Stack", digger);
    auto& list = Field<std::vector<host::Ref<host::SceneObject>>>(*dig, "_stonesList");
    for (int i = 0; i < options_.stackSlots; ++i) {
      host::SceneObject& slot = w.Create("Stone" + std::to_string(i), &stack);
      slots.push_back(&slot);
      list.push_back(&slot);
    }
    coinTemplate = &w.Create("Coin", nullptr, /*isTemplate=*/true);
    coinTemplate->SetTag("Collectable");
    // This body keeps the forces it is given in a list and moves nothing, so tests can read how a
    // coin was thrown.
    w.Add<FakeBody>(*coinTemplate);
    Collectable& coin = w.Add<Collectable>(*coinTemplate);
    Field<bool>(coin, "_isCoin") = true;
    // A coin waits half a second, then homes at 20 units a second, so a test has to step past the
    // delay before it can expect payment.
    Field<float>(coin, "_suckDelay") = 0.5f;
    Field<float>(coin, "_suckSpeed") = 20.0f;
    Field<host::Ref<host::SceneObject>>(*dig, "_coinPrefab") = coinTemplate;
    Field<int>(*dig, "_coinCount") = options_.coinCount;
    Field<float>(*dig, "_coinVerticalForce") = 100.0f;
    Field<float>(*dig, "_coinHorizontalForce") = 50.0f;
  }

  // Set in the initialiser list, before the constructor's body calls the Build methods that read
  // it.
  SceneOptions options_;
};

}  // namespace econtest
