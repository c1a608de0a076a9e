#include "engine/audio/sounds.h"

#include <cmath>
#include <cstring>

#include "engine/audio/embedded_sounds.h"
#include "engine/audio/wav.h"

namespace engine::audio {

namespace {

// Files peak at 0.9 of full scale; the gains set the mix. Coins and ticks are quiet and
// throttled (they come in dozens); the rewards are the loudest and take any voice. The
// loudest sum that can play is the mixer's headroom, so no gain here can make it clip.
//                         name               gain  prio  interval  rises  vibrate
const std::array<SoundInfo, kBankSize> kSounds = {{
    {"dig_hit",          {0.50f, 5, 0.06f, false},  0},
    {"stone_landed",     {0.35f, 4, 0.05f, false},  0},
    {"sale",             {0.65f, 8, 0.20f, false}, 40},
    {"coin_landed",      {0.30f, 3, 0.045f, true},  0},
    {"payment_tick",     {0.25f, 2, 0.08f, false},  0},
    {"island_unlocked",  {0.70f, 9, 0.50f, false}, 80},
    {"shovel_upgraded",  {0.70f, 9, 0.20f, false}, 60},
    {"refused",          {0.30f, 7, 0.15f, false},  0},
    {"background",       {kBackgroundGain, 10, 0, false}, 0},
}};

}  // namespace

const SoundInfo& InfoOf(int index) {
  if (index < 0 || index >= kBankSize) index = kBackgroundLoop;
  return kSounds[static_cast<size_t>(index)];
}

const char* NameOf(host::Sound sound) { return InfoOf(static_cast<int>(sound)).name; }

const SoundBank& SoundBank::Embedded() {
  static const SoundBank bank;
  return bank;
}

SoundBank::SoundBank() {
  const std::vector<EmbeddedSoundFile>& files = EmbeddedSoundFiles();
  for (int i = 0; i < kBankSize; ++i) {
    const SoundInfo& info = kSounds[static_cast<size_t>(i)];
    rules_[static_cast<size_t>(i)] = info.rule;
    const EmbeddedSoundFile* file = nullptr;
    for (const EmbeddedSoundFile& f : files)
      if (std::strcmp(f.name, info.name) == 0) file = &f;
    PcmSound pcm;
    std::string error;
    if (!file) {
      problems_.push_back(std::string(info.name) + ".wav is not in the build");
      continue;
    }
    if (!ParseWav(file->data, file->size, pcm, &error)) {
      problems_.push_back(std::string(info.name) + ".wav: " + error);
      continue;
    }
    std::vector<float>& samples = samples_[static_cast<size_t>(i)];
    samples.resize(pcm.samples.size());
    float peak = 0;
    for (size_t k = 0; k < samples.size(); ++k) {
      samples[k] = static_cast<float>(pcm.samples[k]) / 32768.0f;
      peak = std::max(peak, std::fabs(samples[k]));
    }
    pcm_[static_cast<size_t>(i)] = std::move(pcm.samples);
    clips_[static_cast<size_t>(i)] = Clip{samples.data(), static_cast<int32_t>(samples.size()), pcm.rate, peak};
  }
}

}  // namespace engine::audio
