#pragma once
// The sound device through OpenAL: openal-soft natively, emscripten's OpenAL (Web Audio) in
// the browser. Every sound of the bank is uploaded once as a buffer; each mixer voice has its
// own source, so the device's own mixer (its thread natively, the browser's audio thread)
// plays exactly the voices our mixer decides, with their gains and pitches, and the frame
// pays only for starting one.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_system.h"

namespace engine::audio {

class OpenAlOutput : public Output {
 public:
  // Opens the default device. nullptr, with a one-line reason, when there is none.
  static std::unique_ptr<OpenAlOutput> Open(const SoundBank& bank, std::string* error);
  ~OpenAlOutput() override;

  void VoiceStarted(int slot, int sound, float gain, float pitch, bool loop) override;
  void VoiceStopped(int slot) override;
  void SetMuted(bool muted) override;

 private:
  OpenAlOutput() = default;
  void* device_ = nullptr;   // ALCdevice*
  void* context_ = nullptr;  // ALCcontext*
  std::vector<unsigned> buffers_;
  std::array<unsigned, Mixer::kMaxVoices + 1> sources_{};
};

}  // namespace engine::audio
