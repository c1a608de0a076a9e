/*
 * Level and power are kept in the store and read back at creation, while the price is derived from
 * the level. A purchase takes money from the wallet, raises level and power, passes the power to
 * the digger and refreshes the labels and the shovel view.
 */
#pragma once
// The shovel: level, power, the price of the next upgrade and the shop panel.
#include <vector>

#include "host/host.h"

namespace game {

class UpgradeManager : public host::Component {
 public:
  static UpgradeManager* Instance();

  int CurrentShovelLevel() const { return _currentShovelLevel; }
  float CurrentShovelPower() const { return _currentShovelPower; }

  void OpenShovelShopUI();
  void CloseShovelShopUI();
  void UpgradeShovel();
  void SetupShovelView();

  void OnCreate() override;
  static void Reflect(host::TypeBuilder<UpgradeManager>& t);

 private:
  int _currentShovelLevel = 0;
  float _currentShovelPower = 0;
  int _basicUpgradeCost = 0;
  int _currentUpgradeCost = 0;
  float _basicShovelPower = 0;
  host::Ref<host::SceneObject> _shovelShopUIObject;
  host::Ref<host::TextLabel> _levelText;
  host::Ref<host::TextLabel> _costText;
  // Indexed by level band, 0 to 3, as are both sprite lists.
  std::vector<host::Ref<host::SceneObject>> _shovelList;
  std::vector<host::Sprite> _shovelSpritesList;
  std::vector<host::Sprite> _shovelBackSpritesList;
  host::Ref<host::ScreenImage> _shovelImage;
  host::Ref<host::ScreenImage> _shovelBackImage;
};

}  // namespace game
