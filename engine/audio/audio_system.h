#pragma once
// The engine's sound: the game's requests of a frame (host::audio::Play) are played after it
// through the mixer, on a device where there is one (OpenAL), into a WAV file where asked
// (digsim --audio-out), or only counted. The front end adds it to its engine:
//
//   auto audio = std::make_unique<engine::audio::AudioSystem>(eng);
//   audio->SetOutput(engine::audio::OpenAlOutput::Open(...));  // a device, when there is one
//   audio->SetBackgroundLoop(true);
//   eng.AddSubsystem(std::move(audio));
//
// Its frame step (after the frame's hooks) starts the sounds asked for, in priority order,
// then moves the mix on by the frame's real (unscaled) time. Nothing in it allocates after
// set-up.
#include <array>
#include <functional>
#include <memory>
#include <string_view>

#include "engine/audio/mixer.h"
#include "engine/audio/sounds.h"
#include "engine/audio/wav.h"
#include "engine/core/engine.h"
#include "host/audio.h"

namespace engine::audio {

// A device that plays what the mixer decides.
class Output : public Mixer::Listener {
 public:
  virtual void SetMuted(bool muted) = 0;
};

// A device that vibrates.
class Haptics {
 public:
  virtual ~Haptics() = default;
  virtual void Vibrate(int milliseconds) = 0;
};

class AudioSystem : public Subsystem {
 public:
  static constexpr int kOutputRate = 22050;

  explicit AudioSystem(Engine& engine, const SoundBank& bank = SoundBank::Embedded());
  ~AudioSystem() override;
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  // The audio that host::audio reaches (the last one made and not yet destroyed), or nullptr.
  static AudioSystem* Current();

  void SetOutput(std::unique_ptr<Output> output);
  void SetHaptics(std::unique_ptr<Haptics> haptics) { haptics_ = std::move(haptics); }
  // Mixes into this writer from now on (nullptr: no more); the writer must outlive that.
  void RecordTo(WavWriter* writer) { recorder_ = writer; }

  void Request(host::Sound sound);
  void SetMuted(bool muted);
  bool Muted() const { return mixer_.Muted(); }
  void SetVibration(bool enabled) { vibration_ = enabled; }
  bool Vibration() const { return vibration_; }
  void SetBackgroundLoop(bool on);

  // Told the name of each sound as it starts (digsim prints it); the loop is not an event.
  void SetSoundListener(std::function<void(std::string_view)> listener) { onSound_ = std::move(listener); }

  // The frame step with the engine's unscaled frame time.
  void AfterFrameHooks(Scene& scene, float dt) override;
  // Starts the requested sounds and moves the mix on by `seconds`.
  void EndFrame(double seconds);

  const Mixer& GetMixer() const { return mixer_; }

 private:
  Engine& engine_;
  const SoundBank& bank_;
  Mixer mixer_;
  std::array<uint16_t, host::kSoundCount> requested_{};
  std::unique_ptr<Output> output_;
  std::unique_ptr<Haptics> haptics_;
  WavWriter* recorder_ = nullptr;
  std::function<void(std::string_view)> onSound_;
  bool vibration_ = true;
  bool loopWanted_ = false;
  double pendingFrames_ = 0;  // output samples owed, below one
  std::array<float, 512> block_{};
  AudioSystem* previous_ = nullptr;
};

}  // namespace engine::audio
