// The OpenAL device plays the mixer's voices: openal-soft's wave-file device stands in for a
// sound card, so what it writes is what a speaker would have played.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "engine/audio/mixer.h"
#include "engine/audio/openal_output.h"
#include "engine/audio/sounds.h"
#include "tests/support/temp_dir.h"

namespace {

// The largest |sample| of the 16-bit data chunk of a WAV file between two times, in full
// scale; -1 without a data chunk.
float DataPeak(const std::string& bytes, int rate, double from, double to) {
  const size_t at = bytes.find("data");
  if (at == std::string::npos || at + 8 > bytes.size()) return -1;
  int peak = 0;
  const size_t first = at + 8 + 2 * static_cast<size_t>(from * rate), last = at + 8 + 2 * static_cast<size_t>(to * rate);
  for (size_t i = first; i + 1 < bytes.size() && i < last; i += 2) {
    const auto s = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
    peak = std::max(peak, std::abs(static_cast<int>(s)));
  }
  return static_cast<float>(peak) / 32767.0f;
}

TEST(OpenAlOutput, TheDevicePlaysASaleAndNothingMuted) {
  TempDir dir;
  // openal-soft reads its configuration once, at its first use in the process.
  const std::string conf = dir.File("alsoft.conf"), out = dir.File("device.wav");
  WriteBytes(conf, "[general]\ndrivers = wave\nchannels = mono\nsample-type = int16\nfrequency = 22050\n[wave]\nfile = " +
                       out + "\n");
  setenv("ALSOFT_CONF", conf.c_str(), 1);
  const auto& bank = engine::audio::SoundBank::Embedded();
  {
    std::string error;
    std::unique_ptr<engine::audio::OpenAlOutput> device = engine::audio::OpenAlOutput::Open(bank, &error);
    ASSERT_TRUE(device) << error;
    engine::audio::Mixer mixer(22050);
    mixer.SetSounds(bank.Clips(), bank.Rules());
    mixer.SetListener(device.get());
    // The device plays in real time on its own thread: a sale, then a sale muted.
    ASSERT_TRUE(mixer.Play(static_cast<int>(host::Sound::Sale)));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    mixer.Advance(22050);
    device->SetMuted(true);
    ASSERT_TRUE(mixer.Play(static_cast<int>(host::Sound::Sale)));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
  }
  unsetenv("ALSOFT_CONF");
  const std::string bytes = ReadBytes(out);
  const float heard = DataPeak(bytes, 22050, 0.0, 0.6);
  EXPECT_GT(heard, 0.3f) << "the sale plays at 0.65 of its 0.9 peak";
  EXPECT_LE(heard, 0.7f);
  // (the device's dither leaves a bit or two)
  EXPECT_LT(DataPeak(bytes, 22050, 0.9, 1.3), 0.001f) << "the muted sale is not heard";
}

}  // namespace
