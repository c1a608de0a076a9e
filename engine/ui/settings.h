#pragma once
// The player's settings (sound, vibration), kept apart from the game's progress: a file of
// their own beside the progress store on the desktop, their own localStorage items in the
// browser. Restarting or losing progress never touches them, and they never sit among the
// progress entries.
#include <memory>
#include <string>

namespace engine::ui {

struct PlayerSettings {
  bool sound = true;
  bool vibration = true;
  bool operator==(const PlayerSettings&) const = default;
};

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // The kept settings; the defaults when none are kept or they cannot be read.
  virtual PlayerSettings Load() = 0;
  // False with a reason in *error when they could not be kept.
  virtual bool Save(const PlayerSettings& settings, std::string* error) = 0;
};

// settings.json: {"sound":true,"vibration":true}. Written to a temporary file that then
// replaces the old one, so a crash mid-write never leaves half a file.
class SettingsFile : public SettingsStore {
 public:
  explicit SettingsFile(std::string path) : path_(std::move(path)) {}
  PlayerSettings Load() override;
  bool Save(const PlayerSettings& settings, std::string* error) override;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Settings held in memory only (tests, tools).
class MemorySettings : public SettingsStore {
 public:
  PlayerSettings Load() override { return kept; }
  bool Save(const PlayerSettings& s, std::string*) override {
    kept = s;
    ++saves;
    return true;
  }
  PlayerSettings kept;
  int saves = 0;
};

}  // namespace engine::ui
