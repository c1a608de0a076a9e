// The engine's sound as the game reaches it: requests of a frame played after it, by name,
// with a vibration for the rewards; the embedded sounds; the WAV files digsim writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_system.h"
#include "engine/audio/sounds.h"
#include "engine/audio/wav.h"
#include "engine/core/engine.h"
#include "host/audio.h"
#include "tests/support/temp_dir.h"

namespace {

using engine::audio::AudioSystem;

// Checks the game's sound from request to output: host::audio calls on one side, and on the other
// the names heard, vibrations counted and samples recorded. Fixture joins an engine and an
// AudioSystem, then collects what the system reports while a test drives Frame; requests made
// between two frames are heard once the next frame runs. The host calls name no system, so a test
// builds its Fixture first. The remaining tests need no engine: they examine the embedded bank,
// the WAV writer and parser, and the stored sound files against the generator's output.
struct CountingHaptics : engine::audio::Haptics {
  // Borrowed: the vector belongs to the Fixture, which reads the calls after the haptics object
  // has been handed away.
  std::vector<int>* calls;
  explicit CountingHaptics(std::vector<int>* c) : calls(c) {}
  void Vibrate(int ms) override { calls->push_back(ms); }
};

// Must stay where it was built: the listener captures this and the haptics hold the address of
// vibrations, so a copy would still report into the first object.
struct Fixture {
  engine::Engine engine{false};
  AudioSystem* audio = nullptr;
  std::vector<std::string> heard;
  std::vector<int> vibrations;
  Fixture() {
    auto a = std::make_unique<AudioSystem>(engine);
    // The plain pointer is taken before the move below, which leaves the unique_ptr empty; from
    // then on the engine owns the system.
    audio = a.get();
    audio->SetSoundListener([this](std::string_view name) { heard.emplace_back(name); });
    audio->SetHaptics(std::make_unique<CountingHaptics>(&vibrations));
    engine.AddSubsystem(std::move(a));
  }
};

TEST(AudioSystem, PlaysTheFramesRequestsAfterItByNameWithAVibrationForTheRewards) {
  Fixture f;
  // Through the host face, as the game asks.
  host::audio::Play(host::Sound::CoinLanded);
  host::audio::Play(host::Sound::CoinLanded);  // the same frame: one start
  host::audio::Play(host::Sound::Sale);
  EXPECT_TRUE(f.heard.empty()) << "nothing plays before the frame ends";
  f.engine.Frame(1.0f / 60);
  EXPECT_EQ(f.heard, (std::vector<std::string>{"sale", "coin_landed"})) << "the higher priority starts first";
  // One vibration for both sounds together, so the coin that played in the same frame added none.
  EXPECT_EQ(f.vibrations.size(), 1u) << "a sale vibrates";

  struct Case {
    host::Sound sound;
    const char* name;
    bool vibrates;
  } cases[] = {
      {host::Sound::DigHit, "dig_hit", false},           {host::Sound::StoneLanded, "stone_landed", false},
      {host::Sound::PaymentTick, "payment_tick", false}, {host::Sound::IslandUnlocked, "island_unlocked", true},
      {host::Sound::ShovelUpgraded, "shovel_upgraded", true}, {host::Sound::Refused, "refused", false},
  };
  for (const Case& c : cases) {
    f.heard.clear();
    f.vibrations.clear();
    host::audio::Play(c.sound);
    // 90 frames are 1.5 s, so one case's sound is over before the next begins. Because heard must
    // then hold exactly one name, this also shows that a request is not played again in later
    // frames.
    for (int i = 0; i < 90; ++i) f.engine.Frame(1.0f / 60);  // and it plays out
    EXPECT_EQ(f.heard, std::vector<std::string>{c.name});
    EXPECT_EQ(f.vibrations.size(), c.vibrates ? 1u : 0u) << c.name;
  }

  f.vibrations.clear();
  host::audio::SetVibration(false);
  // The table above expects this sound to vibrate, so an empty list here can only come from the
  // switch.
  host::audio::Play(host::Sound::IslandUnlocked);
  f.engine.Frame(1.0f);
  EXPECT_TRUE(f.vibrations.empty()) << "vibration switched off";
}

TEST(AudioSystem, MutedRecordsSilenceAndTheLoopIsHeardOnlyWhenOn) {
  TempDir dir;
  struct Case {
    const char* what;
    bool loop, muted, sale;
    bool silent;
  } cases[] = {
      {"nothing asked, no loop", false, false, false, true},
      {"the loop alone", true, false, false, false},
      {"a sale", false, false, true, false},
      {"a sale, muted", true, true, true, true},
  };
  for (const Case& c : cases) {
    const std::string path = dir.File(std::string(c.what) + ".wav");
    {
      Fixture f;
      engine::audio::WavWriter wav;
      ASSERT_TRUE(wav.Open(path, AudioSystem::kOutputRate, nullptr));
      f.audio->RecordTo(&wav);
      f.audio->SetBackgroundLoop(c.loop);
      // Set in every case, to false as well, so no case depends on the state an earlier one left.
      host::audio::SetMuted(c.muted);
      EXPECT_EQ(host::audio::Muted(), c.muted);
      if (c.sale) host::audio::Play(host::Sound::Sale);
      for (int i = 0; i < 60; ++i) f.engine.Frame(1.0f / 60);
      // 60 frames of 1/60 s must give exactly kOutputRate samples in the silent cases too: silence
      // is written out, not skipped.
      EXPECT_EQ(wav.SamplesWritten(), AudioSystem::kOutputRate) << c.what << ": a second of frames is a second of sound";
      ASSERT_TRUE(wav.Close());
    }
    engine::audio::PcmSound pcm;
    std::string error;
    ASSERT_TRUE(engine::audio::ReadWavFile(path, pcm, &error)) << error;
    EXPECT_EQ(pcm.rate, AudioSystem::kOutputRate);
    int peak = 0;
    // Widened to int before abs, because the magnitude of -32768 does not fit in 16 bits.
    for (int16_t s : pcm.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    if (c.silent) {
      // The muted case has both the loop and a sale running, so a peak of exactly 0 shows that
      // muting covers both.
      EXPECT_EQ(peak, 0) << c.what;
    } else {
      // 32767 / 20 is 1638, about 5 % of full scale, which the loop must exceed even on its own.
      EXPECT_GT(peak, 32767 / 20) << c.what;
    }
  }
}

TEST(Sounds, EverySoundIsInTheBuildAndTheLoopHasNoSeam) {
  const auto& bank = engine::audio::SoundBank::Embedded();
  // The message is built only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(bank.Problems().empty()) << bank.Problems().front();
  for (int i = 0; i < engine::audio::kBankSize; ++i) {
    const engine::audio::Clip& clip = bank.Clips()[static_cast<size_t>(i)];
    const char* name = engine::audio::InfoOf(i).name;
    // Longer than 20 ms at the clip's own rate; at 22050 that means more than 441 samples.
    EXPECT_GT(clip.length, clip.rate / 50) << name;
    EXPECT_NEAR(clip.peak, 0.9f, 0.03f) << name << " (mu-law steps are 3 % up there)";
    // Starts and ends quietly: no click when a voice starts or runs out.
    if (i != engine::audio::kBackgroundLoop) {
      EXPECT_LT(std::fabs(clip.samples[clip.length - 1]), 0.01f) << name;
      EXPECT_LT(std::fabs(clip.samples[0]), 0.05f) << name;
    }
  }
  const engine::audio::Clip& loop = bank.Clips()[engine::audio::kBackgroundLoop];
  // Round the seam the loop moves by no more than it does between any two of its samples.
  float largestStep = 0;
  for (int k = 1; k < loop.length; ++k) largestStep = std::max(largestStep, std::fabs(loop.samples[k] - loop.samples[k - 1]));
  // The loop wraps from its last sample to its first, so that step is held to the largest one
  // found inside.
  EXPECT_LE(std::fabs(loop.samples[0] - loop.samples[loop.length - 1]), largestStep);
}

TEST(Wav, ReadsWhatItWritesAndRefusesWhatItCannotRead) {
  TempDir dir;
  const std::string path = dir.File("out.wav");
  engine::audio::WavWriter w;
  ASSERT_TRUE(w.Open(path, 8000, nullptr));
  const float samples[] = {0.0f, 0.5f, -0.5f, 1.5f, -2.0f};
  w.Append(samples, 5);
  ASSERT_TRUE(w.Close());
  engine::audio::PcmSound pcm;
  std::string error;
  ASSERT_TRUE(engine::audio::ReadWavFile(path, pcm, &error)) << error;
  EXPECT_EQ(pcm.rate, 8000);
  // 0.5 x 32767 is 16383.5, which rounds away from zero to 16384. 1.5 and -2.0 are limited to 1
  // and -1 first, so the lowest value written is -32767, not -32768.
  EXPECT_EQ(pcm.samples, (std::vector<int16_t>{0, 16384, -16384, 32767, -32767})) << "beyond full scale is clipped";

  // mu-law (G.711), as our sounds are stored: the codes of silence and of both extremes.
  const std::string muLaw = std::string("RIFF\x2a\0\0\0WAVEfmt \x12\0\0\0\x07\0\x01\0\x40\x1f\0\0\x40\x1f\0\0\x01\0\x08\0\0\0", 38) +
                            std::string("data\x04\0\0\0\xff\x7f\x80\x00", 12);
  // The literals above are given explicit lengths because they contain zero bytes, at which a
  // plain C string would end. pcm still holds the five samples read before, so the parser has to
  // replace them, not add to them.
  ASSERT_TRUE(engine::audio::ParseWav(reinterpret_cast<const uint8_t*>(muLaw.data()), muLaw.size(), pcm, &error)) << error;
  EXPECT_EQ(pcm.rate, 8000);
  // Mu-law has two codes for zero, hence the two leading zeros, and its extremes decode to 32124
  // rather than to 16-bit full scale.
  EXPECT_EQ(pcm.samples, (std::vector<int16_t>{0, 0, 32124, -32124}));

  struct Bad {
    const char* what;
    std::string bytes;
  } bad[] = {
      {"empty", ""},
      {"not RIFF", "JUNKxxxxWAVEfmt "},
      {"no format", std::string("RIFF\x04\0\0\0WAVE", 12)},
      {"stereo", std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x40\x1f\0\0\0\0\0\0\x04\0\x10\0", 36)},
      {"format cut short", std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0", 22)},
  };
  // The last case announces a 16-byte format chunk but ends after 2 of those bytes, so the parser
  // has to measure a chunk against the bytes it was given, not only against the stated size.
  for (const Bad& b : bad) {
    EXPECT_FALSE(engine::audio::ParseWav(reinterpret_cast<const uint8_t*>(b.bytes.data()), b.bytes.size(), pcm, &error))
        << b.what;
    EXPECT_FALSE(error.empty()) << b.what;
  }
}

}  // namespace

namespace {

TEST(Sounds, TheCommittedFilesAreWhatTheGeneratorWrites) {
  TempDir dir;
  // Needs python3 on the path. Only standard output is discarded, so the script's errors still
  // show in the test log.
  const std::string command = "python3 " + std::string(DIGGER_SOURCE_DIR) + "/tools/make_sounds.py " + dir.path.string() +
                              " > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (int i = 0; i < engine::audio::kBankSize; ++i) {
    const std::string name = std::string(engine::audio::InfoOf(i).name) + ".wav";
    const std::string made = ReadBytes(dir.File(name));
    // Without this check two empty results would compare equal below and pass.
    EXPECT_FALSE(made.empty()) << name;
    // Compared inside EXPECT_TRUE so that a mismatch prints the advice and not the bytes of both
    // files.
    EXPECT_TRUE(made == ReadBytes(std::string(DIGGER_SOURCE_DIR) + "/content/sounds/" + name))
        << name << " differs from what tools/make_sounds.py writes: run it and commit the result";
  }
}

}  // namespace
