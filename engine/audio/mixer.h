#pragma once
// Our own mixer of short sounds and one loop. It decides which sounds play (every device
// output follows its decisions) and renders the mix itself where there is no device
// (digsim --audio-out, tests):
//   - at most kMaxVoices one-shots at once, and the loudest moment of everything playing
//     (each voice's peak times its gain, added up) stays within kHeadroom, so the sum never
//     clips: a sound that does not fit takes the place of the oldest voice of lower or equal
//     priority, or plays more quietly in the headroom left (down to kQuietestShare of its
//     gain), or is dropped;
//   - a sound is not started again within its minimum interval (fifty coins landing in a
//     second are a handful of voices, not fifty);
//   - a sound that rises in bursts plays half a semitone higher each time it starts within
//     kBurstGap of its last start, up to an octave.
// Time is counted in output samples; positions are 32.32 fixed point, so mixing a stretch and
// skipping it (Advance) end the same voices at the same sample.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace engine::audio {

// Mono samples in [-1, 1] at their own rate; the mixer resamples.
struct Clip {
  const float* samples = nullptr;
  int32_t length = 0;
  int32_t rate = 0;
  float peak = 0;  // the largest |sample|
};

struct SoundRule {
  float gain = 1;
  int priority = 0;          // higher takes the place of lower when voices run out
  float minInterval = 0;     // seconds; a request sooner after the last start is dropped
  bool risesInBursts = false;
};

class Mixer {
 public:
  static constexpr int kMaxVoices = 8;
  static constexpr float kHeadroom = 0.98f;  // a little under full scale: device resamplers overshoot
  static constexpr float kQuietestShare = 0.4f;
  static constexpr float kBurstGap = 0.35f;
  static constexpr int kBurstSteps = 24;     // half semitones in an octave

  // Told of every voice started and cut short, so a device can play the same. Slot
  // kMaxVoices is the loop's.
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void VoiceStarted(int slot, int sound, float gain, float pitch, bool loop) = 0;
    virtual void VoiceStopped(int slot) = 0;
  };

  explicit Mixer(int outputRate);

  // The sounds by index, clip i played by rule i; both must outlive the mixer.
  void SetSounds(std::span<const Clip> clips, std::span<const SoundRule> rules);
  void SetListener(Listener* listener) { listener_ = listener; }

  // Starts sound `index` now. False when it is throttled, unknown, empty or finds no room.
  bool Play(int index);
  // The loop: sound `index` repeated at `gain` until stopped.
  void StartLoop(int index, float gain);
  void StopLoop();
  bool LoopPlaying() const { return voices_[kMaxVoices].sound >= 0; }

  // Muted, the mix is silence; voices go on as before.
  void SetMuted(bool muted) { muted_ = muted; }
  bool Muted() const { return muted_; }

  // Mixes the next `frames` samples into out (overwriting it) and moves time on.
  void Render(float* out, int frames);
  // Moves time on by `frames` samples without mixing (a device mixes).
  void Advance(int64_t frames);

  struct VoiceView {
    int sound = -1;
    float gain = 0;
    float pitch = 1;
    int64_t started = 0;
  };
  // The one-shots playing, slot by slot (sound -1 for a free slot).
  std::array<VoiceView, kMaxVoices> Voices() const;
  int ActiveVoices() const;
  // The loudest sum the voices playing could reach (their peaks times gains).
  float PeakBudgetInUse() const;
  int OutputRate() const { return rate_; }
  int64_t Now() const { return now_; }

 private:
  struct Voice {
    int sound = -1;
    uint64_t position = 0;  // 32.32 in the clip's samples
    uint64_t step = 0;      // per output sample
    uint64_t end = 0;       // a one-shot ends here; a loop wraps here
    float gain = 0;
    float pitch = 1;
    float peak = 0;         // clip peak times gain
    int priority = 0;
    int64_t started = 0;
  };

  bool MakeRoom(float& gain, float clipPeak, int priority);
  void Stop(int slot);
  void Start(int slot, int sound, float gain, float pitch, int priority);

  int rate_;
  int64_t now_ = 0;
  bool muted_ = false;
  std::span<const Clip> clips_;
  std::span<const SoundRule> rules_;
  std::vector<int64_t> lastStart_;  // per sound, output samples
  std::vector<int> burst_;          // per sound, steps up in the current burst
  std::array<Voice, kMaxVoices + 1> voices_{};
  Listener* listener_ = nullptr;
};

}  // namespace engine::audio
