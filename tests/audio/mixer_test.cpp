// The mixer's decisions: how many voices, how loud together, which sound gives way, how
// often a sound restarts and how a burst rises; and that mixing and skipping agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/audio/mixer.h"
#include "engine/audio/sounds.h"

namespace {

using engine::audio::Clip;
using engine::audio::Mixer;
using engine::audio::SoundRule;

// Drives Mixer directly with sine clips and small rule tables, and in one test with the embedded
// bank, to pin down its choices without a sound card. Sounds are numbers that index the clips and
// the rules alike, so both arrays keep the same order and are set before Play. The mixer's clock
// moves only through Render, which also produces samples, and Advance, which does not; tests
// therefore place requests at exact frames and read the voices back afterwards.
constexpr int kRate = 22050;

// A clip of `seconds` of a sine at full `peak`.
struct TestClip {
  // The clip points into this vector, so a TestClip has to outlive the mixers using it, and a copy
  // would still point at the first one's samples.
  std::vector<float> samples;
  Clip clip;
  TestClip(float seconds, float peak, int rate = kRate) {
    samples.resize(static_cast<size_t>(seconds * rate));
    // 0.3 radians a sample gives about 21 samples to a cycle, enough for the sine to come very
    // close to the stated peak.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = peak * std::sin(0.3f * static_cast<float>(i));
    clip = Clip{samples.data(), static_cast<int32_t>(samples.size()), rate, peak};
  }
};

int Frames(double seconds) { return static_cast<int>(std::lround(seconds * kRate)); }

float PeakOf(const std::vector<float>& v) {
  float p = 0;
  for (float s : v) p = std::max(p, std::fabs(s));
  return p;
}

TEST(Mixer, NeverPlaysMoreThanItsVoicesAndNeverMoreThanItsHeadroom) {
  // Quiet sounds run out of voices first, loud ones run out of headroom first.
  struct Case {
    const char* what;
    float peak;
    int expectedVoices;
  } cases[] = {
      {"quiet sounds fill every voice", 0.05f, Mixer::kMaxVoices},
      {"loud sounds fill the headroom", 0.3f, 3},  // 3 x 0.3 fits 0.98, a 4th does not
  };
  for (const Case& c : cases) {
    TestClip sound(1.0f, c.peak);
    const Clip clips[] = {sound.clip};
    // In order: gain, priority, shortest interval between starts in seconds, and whether a burst
    // rises in pitch. An interval of 0 lets every request through to the voice and headroom
    // limits.
    const SoundRule rules[] = {{1.0f, 1, 0.0f, false}};
    Mixer mixer(kRate);
    mixer.SetSounds(clips, rules);
    // All 20 requests fall within 200 frames and the clip lasts 22050, so no voice ends by itself:
    // a place is freed only by taking it.
    for (int i = 0; i < 20; ++i) {
      mixer.Play(0);
      mixer.Advance(10);
    }
    EXPECT_EQ(mixer.ActiveVoices(), c.expectedVoices) << c.what;
    EXPECT_LE(mixer.PeakBudgetInUse(), Mixer::kHeadroom) << c.what;
    // The newest requests took the oldest voices' places: the voices are the last ones asked.
    int64_t oldest = mixer.Now();
    for (const auto& v : mixer.Voices())
      if (v.sound >= 0) oldest = std::min(oldest, v.started);
    // Requests start at 0, 10, up to 190. With three voices the survivors began at 170, 180 and
    // 190, and 10 * (20 - 3) is 170. A negative sound number marks a free slot, skipped above.
    EXPECT_EQ(oldest, 10 * (20 - c.expectedVoices)) << c.what;
  }
}

TEST(Mixer, AHigherPriorityTakesTheRoomAndALowerOnePlaysQuieterOrNotAtAll) {
  TestClip coin(1.0f, 0.3f), sale(1.0f, 0.9f), dig(1.0f, 0.1f);
  const Clip clips[] = {coin.clip, sale.clip, dig.clip};
  const SoundRule rules[] = {{1.0f, 1, 0.0f, false}, {1.0f, 5, 0.0f, false}, {1.0f, 3, 0.0f, false}};
  Mixer mixer(kRate);
  mixer.SetSounds(clips, rules);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(mixer.Play(0));
  ASSERT_TRUE(mixer.Play(1)) << "a sale takes the place of coins";
  // Keeping even one coin would need 0.9 + 0.3 = 1.2, over the 0.98 of headroom.
  ASSERT_EQ(mixer.ActiveVoices(), 1) << "0.9 needs all three coins' room";
  int sales = 0;
  for (const auto& v : mixer.Voices()) sales += v.sound == 1;
  EXPECT_EQ(sales, 1);
  // The sale leaves 0.08, and 0.08 / 0.3 is about 0.27 of the coin's gain. The dig below needs
  // 0.1, so it gets 0.08 / 0.1 = 0.8 and fills the headroom exactly.
  EXPECT_FALSE(mixer.Play(0)) << "a coin would fit at a quarter of its gain: not at all";
  ASSERT_TRUE(mixer.Play(2)) << "a dig fits at four fifths of its gain";
  for (const auto& v : mixer.Voices()) {
    if (v.sound == 2) {
      EXPECT_NEAR(v.gain, (Mixer::kHeadroom - 0.9f) / 0.1f, 1e-4f);
    }
  }
  EXPECT_NEAR(mixer.PeakBudgetInUse(), Mixer::kHeadroom, 1e-5f);
}

TEST(Mixer, FiftyCoinsOnTopOfASaleAndTheLoopDoNotClip) {
  // The game's own sounds and rules: a sale, then fifty coins landing one a frame, over the
  // background loop.
  const auto& bank = engine::audio::SoundBank::Embedded();
  ASSERT_TRUE(bank.Problems().empty());
  Mixer mixer(kRate);
  mixer.SetSounds(bank.Clips(), bank.Rules());
  mixer.StartLoop(engine::audio::kBackgroundLoop, engine::audio::kBackgroundGain);
  // The host's sound values serve directly as indexes into the bank.
  const int coin = static_cast<int>(host::Sound::CoinLanded);
  std::vector<float> all, frame(static_cast<size_t>(Frames(1.0 / 60)));
  ASSERT_TRUE(mixer.Play(static_cast<int>(host::Sound::Sale)));
  int asked = 0, started = 0;
  for (int f = 0; f < 120; ++f) {
    if (f >= 20 && asked < 50) {
      // Play returns whether a voice started, so this counts the coins heard, while asked counts
      // the requests. Coins are asked for in frames 20 to 69, over the sale and the loop.
      started += mixer.Play(coin);
      ++asked;
    }
    mixer.Render(frame.data(), static_cast<int>(frame.size()));
    all.insert(all.end(), frame.begin(), frame.end());
    ASSERT_LE(mixer.ActiveVoices(), Mixer::kMaxVoices);
  }
  EXPECT_EQ(asked, 50);
  EXPECT_GT(started, 10) << "coins are heard";
  EXPECT_LT(started, 25) << "but not fifty of them";
  // Measured on the rendered samples themselves, not on the mixer's own budget.
  EXPECT_LE(PeakOf(all), 1.0f);
  EXPECT_GT(PeakOf(all), 0.3f) << "and the mix is not silent";
}

TEST(Mixer, ThrottlesASoundToItsMinimumInterval) {
  TestClip tick(0.02f, 0.1f);
  const Clip clips[] = {tick.clip};
  const SoundRule rules[] = {{1.0f, 1, 0.05f, false}};
  Mixer mixer(kRate);
  mixer.SetSounds(clips, rules);
  std::vector<int64_t> starts;
  for (int f = 0; f < 60; ++f) {  // asked every frame for a second at 60 fps
    if (mixer.Play(0)) starts.push_back(mixer.Now());
    mixer.Advance(Frames(1.0 / 60));
  }
  ASSERT_GE(starts.size(), 2u);
  for (size_t i = 1; i < starts.size(); ++i) EXPECT_GE(starts[i] - starts[i - 1], Frames(0.05));
  // Every third frame (50 ms) is the first one past the interval.
  EXPECT_EQ(starts.size(), 20u);
}

TEST(Mixer, ABurstRisesHalfASemitoneAStartUpToAnOctaveAndStartsLowAgainAfterAPause) {
  TestClip coin(0.05f, 0.05f);
  const Clip clips[] = {coin.clip};
  const SoundRule rules[] = {{1.0f, 1, 0.04f, true}};
  Mixer mixer(kRate);
  mixer.SetSounds(clips, rules);
  std::vector<float> pitches;
  auto play = [&] {
    ASSERT_TRUE(mixer.Play(0));
    // The voice just started is the one whose start equals the current time; this works because
    // the clock advances between calls. A failed ASSERT leaves only the lambda, so the number of
    // pitches is checked after the loop.
    for (const auto& v : mixer.Voices())
      if (v.sound >= 0 && v.started == mixer.Now()) pitches.push_back(v.pitch);
  };
  // 0.05 s between starts is past the 0.04 s minimum, so no request is refused, yet short enough
  // to continue the burst.
  for (int i = 0; i < 30; ++i) {
    play();
    mixer.Advance(Frames(0.05));
  }
  ASSERT_EQ(pitches.size(), 30u);
  EXPECT_FLOAT_EQ(pitches[0], 1.0f);
  for (int i = 1; i <= Mixer::kBurstSteps; ++i) {
    EXPECT_GT(pitches[static_cast<size_t>(i)], pitches[static_cast<size_t>(i - 1)]) << i;
    // Half a semitone is 1/24 of an octave: step 1 gives about 1.029 and step 12 about 1.414.
    EXPECT_NEAR(pitches[static_cast<size_t>(i)], std::exp2(i / 24.0f), 1e-5f) << i;
  }
  EXPECT_FLOAT_EQ(pitches.back(), 2.0f) << "an octave up at most";
  mixer.Advance(Frames(Mixer::kBurstGap + 0.01));
  pitches.clear();
  play();
  EXPECT_FLOAT_EQ(pitches[0], 1.0f) << "a new burst starts low";
}

TEST(Mixer, MixingAndSkippingEndTheSameVoicesAndMutedIsSilent) {
  // Clips at three different rates, the first also rising in pitch, so that a voice's end depends
  // on how fast it reads its clip and not just on the clip's length.
  TestClip shortClip(0.1f, 0.2f), longClip(0.4f, 0.2f, 11025), loop(0.5f, 0.05f, 8000);
  const Clip clips[] = {shortClip.clip, longClip.clip, loop.clip};
  const SoundRule rules[] = {{1.0f, 1, 0.0f, true}, {0.8f, 2, 0.0f, false}, {1.0f, 0, 0.0f, false}};
  Mixer mixed(kRate), skipped(kRate);
  mixed.SetSounds(clips, rules);
  skipped.SetSounds(clips, rules);
  std::vector<float> out(5000);
  bool heard = false;
  for (Mixer* m : {&mixed, &skipped}) m->StartLoop(2, 1.0f);
  for (int step = 0; step < 40; ++step) {
    // Blocks run from 97 to 283 frames, so voices also end in the middle of a block.
    const int frames = 97 + 31 * (step % 7);
    for (Mixer* m : {&mixed, &skipped}) {
      if (step % 3 == 0) m->Play(0);
      if (step % 5 == 0) m->Play(1);
    }
    mixed.Render(out.data(), frames);
    skipped.Advance(frames);
    // Only the part just rendered is measured. The loop peaks at 0.05, so passing 0.1 takes one of
    // the played sounds.
    heard = heard || PeakOf(std::vector<float>(out.begin(), out.begin() + frames)) > 0.1f;
    const auto a = mixed.Voices(), b = skipped.Voices();
    // Compared slot by slot, so both mixers must also put each sound in the same place, not merely
    // hold the same set.
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i].sound, b[i].sound) << "step " << step << " slot " << i;
  }
  EXPECT_TRUE(heard);
  mixed.SetMuted(true);
  mixed.Play(1);
  mixed.Render(out.data(), 3000);
  // Covers the whole buffer: the 3000 muted frames overwrite the at most 283 left from earlier
  // blocks, and the rest is still zero from construction.
  EXPECT_EQ(PeakOf(out), 0.0f);
  // The long clip lasts 0.4 s, or 8820 output frames, so it is still running after 3000.
  EXPECT_GT(mixed.ActiveVoices(), 0) << "muted voices still play on, unheard";
}

}  // namespace
