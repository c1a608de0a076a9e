#pragma once
// The player's settings in the browser: localStorage items "digger-settings/sound" and
// "digger-settings/vibration" holding "on" or "off", under a prefix of their own so the
// progress store ("digger/...") never sees them and a restart never clears them.
#include <string_view>

#include "engine/ui/settings.h"

namespace engine::web {

class LocalStorageSettings : public ui::SettingsStore {
 public:
  static constexpr std::string_view kPrefix = "digger-settings/";
  ui::PlayerSettings Load() override;
  bool Save(const ui::PlayerSettings& settings, std::string* error) override;
};

}  // namespace engine::web
