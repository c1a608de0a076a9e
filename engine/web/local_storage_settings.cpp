/*
 * Keeps the sound and vibration switches as two separate localStorage items. Load starts from the
 * defaults of PlayerSettings and overwrites a field only when its item is readable, while Save
 * writes the items one after the other.
 */
#include "engine/web/local_storage_settings.h"

#include <emscripten.h>

#include <string>

// clang-format off
// 1 for "on", 0 for "off", -1 when absent, unreadable or storage is turned off.
EM_JS(int, digger_settings_get, (const char* key), {
  try {
    var v = localStorage.getItem(UTF8ToString(key));
    return v === "on" ? 1 : v === "off" ? 0 : -1;
  } catch (e) {
    return -1;
  }
});

EM_JS(int, digger_settings_set, (const char* key, int on), {
  try {
    localStorage.setItem(UTF8ToString(key), on ? "on" : "off");
    return 1;
  } catch (e) {
    return 0;
  }
});
// clang-format on

namespace engine::web {

namespace {

std::string Item(std::string_view name) { return std::string(LocalStorageSettings::kPrefix) + std::string(name); }

void Read(std::string_view name, bool& value) {
  const int v = digger_settings_get(Item(name).c_str());
  // A result of -1 leaves value untouched, so a missing item, or one holding "yes", keeps the
  // default.
  if (v >= 0) value = v == 1;
}

}  // namespace

ui::PlayerSettings LocalStorageSettings::Load() {
  ui::PlayerSettings s;
  Read("sound", s.sound);
  Read("vibration", s.vibration);
  return s;
}

bool LocalStorageSettings::Save(const ui::PlayerSettings& s, std::string* error) {
  // The && stops at the first refusal: if sound cannot be written, vibration is not tried.
  const bool ok = digger_settings_set(Item("sound").c_str(), s.sound ? 1 : 0) &&
                  digger_settings_set(Item("vibration").c_str(), s.vibration ? 1 : 0);
  if (!ok && error) *error = "the browser keeps no settings (storage is off or full)";
  return ok;
}

}  // namespace engine::web
