#pragma once
// The game's sounds: which file each event plays and how (loudness, priority, throttle), and
// the bank of decoded clips the mixer and the devices play from. Sound i of the bank is
// host::Sound i; the background loop comes last.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/mixer.h"
#include "host/audio.h"

namespace engine::audio {

constexpr int kBackgroundLoop = host::kSoundCount;  // the bank's index of the loop
constexpr int kBankSize = host::kSoundCount + 1;
constexpr float kBackgroundGain = 0.1f;

struct SoundInfo {
  const char* name;  // file name in content/sounds without ".wav", and digsim's name
  SoundRule rule;
  int vibrateMs;     // a short vibration with the sound, 0 for none
};

// By bank index (host::Sound, then the loop).
const SoundInfo& InfoOf(int index);
const char* NameOf(host::Sound sound);

class SoundBank {
 public:
  // The embedded sounds, decoded once. A file missing from the build plays as silence and is
  // named in Problems().
  static const SoundBank& Embedded();

  const std::array<Clip, kBankSize>& Clips() const { return clips_; }
  const std::array<SoundRule, kBankSize>& Rules() const { return rules_; }
  // The 16-bit samples of a sound, for devices that take them as they are.
  const std::vector<int16_t>& Pcm(int index) const { return pcm_[static_cast<size_t>(index)]; }
  const std::vector<std::string>& Problems() const { return problems_; }

 private:
  SoundBank();
  std::array<std::vector<int16_t>, kBankSize> pcm_;
  std::array<std::vector<float>, kBankSize> samples_;
  std::array<Clip, kBankSize> clips_{};
  std::array<SoundRule, kBankSize> rules_{};
  std::vector<std::string> problems_;
};

}  // namespace engine::audio
