/*
 * Reads and writes the sound and vibration switches as one small JSON object. Loading falls back
 * to the defaults key by key, and saving writes a neighbouring ".new" file that is then renamed
 * over the old one.
 */
#include "engine/ui/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "engine/platform/paths.h"

namespace engine::ui {

PlayerSettings SettingsFile::Load() {
  PlayerSettings s;
  std::string text;
  if (!platform::ReadWholeFile(path_, text, nullptr)) return s;
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return s;  // a damaged file: the defaults, and the next save mends it
  // A missing key or a value that is not a boolean keeps the default, so {"sound":0} still loads
  // sound as true.
  if (auto it = j.find("sound"); it != j.end() && it->is_boolean()) s.sound = it->get<bool>();
  if (auto it = j.find("vibration"); it != j.end() && it->is_boolean()) s.vibration = it->get<bool>();
  return s;
}

bool SettingsFile::Save(const PlayerSettings& s, std::string* error) {
  const std::string dir = platform::ParentDir(path_);
  if (!dir.empty() && !platform::EnsureDir(dir, error)) return false;
  const std::string text = nlohmann::json{{"sound", s.sound}, {"vibration", s.vibration}}.dump() + "\n";
  const std::string temp = path_ + ".new";
  std::FILE* f = std::fopen(temp.c_str(), "w");
  bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose writes out what is still buffered, so a full disk may show only here.
  if (f) ok = std::fclose(f) == 0 && ok;
  if (ok) ok = std::rename(temp.c_str(), path_.c_str()) == 0;
  if (!ok) {
    if (error) *error = "cannot keep the settings in " + path_ + ": " + std::strerror(errno);
    std::remove(temp.c_str());
  }
  return ok;
}

}  // namespace engine::ui
