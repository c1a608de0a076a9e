/*
 * Collects the sound requests of a frame and turns them into mixer voices once the frame's hooks
 * have run. The host::audio functions reach the current system through a global pointer and only
 * raise counters or set flags. EndFrame then brings the loop in line with what is wanted, starts
 * the requested sounds and moves the mixer on by the elapsed time. With a recorder the mix is
 * rendered in blocks; without one the mixer only advances.
 */
#include "engine/audio/audio_system.h"

#include <algorithm>
#include <cmath>

namespace engine::audio {

namespace {

AudioSystem* g_current = nullptr;

// The frame's requests are started highest priority first, so a reward is never the one
// left without a voice by coins of the same frame.
std::array<int, host::kSoundCount> PriorityOrder() {
  std::array<int, host::kSoundCount> order{};
  for (int i = 0; i < host::kSoundCount; ++i) order[static_cast<size_t>(i)] = i;
  // The sort is stable, so sounds of equal priority start in index order.
  std::stable_sort(order.begin(), order.end(),
                   [](int a, int b) { return InfoOf(a).rule.priority > InfoOf(b).rule.priority; });
  return order;
}

}  // namespace

AudioSystem::AudioSystem(Engine& engine, const SoundBank& bank) : engine_(engine), bank_(bank), mixer_(kOutputRate) {
  mixer_.SetSounds(bank_.Clips(), bank_.Rules());
  for (const std::string& problem : bank_.Problems()) engine_.WriteLog("sound: " + problem);
  previous_ = g_current;
  g_current = this;
}

// output_ is declared after mixer_ and so destroyed first; the mixer must let go of it before
// that.
AudioSystem::~AudioSystem() {
  mixer_.SetListener(nullptr);
  if (g_current == this) g_current = previous_;
}

AudioSystem* AudioSystem::Current() { return g_current; }

void AudioSystem::SetOutput(std::unique_ptr<Output> output) {
  // Detached first, because the assignment below destroys the old output.
  mixer_.SetListener(nullptr);
  output_ = std::move(output);
  if (output_) {
    output_->SetMuted(mixer_.Muted());
    mixer_.SetListener(output_.get());
  }
}

void AudioSystem::Request(host::Sound sound) {
  const auto i = static_cast<size_t>(sound);
  // The counter stops at its maximum; wrapping to 0 would read as no request.
  if (i < requested_.size() && requested_[i] < UINT16_MAX) ++requested_[i];
}

void AudioSystem::SetMuted(bool muted) {
  mixer_.SetMuted(muted);
  if (output_) output_->SetMuted(muted);
}

void AudioSystem::SetBackgroundLoop(bool on) { loopWanted_ = on; }

void AudioSystem::AfterFrameHooks(Scene&, float) { EndFrame(engine_.UnscaledDelta()); }

void AudioSystem::EndFrame(double seconds) {
  // Compared anew each frame, so a loop that could not start is tried again.
  if (loopWanted_ != mixer_.LoopPlaying()) {
    if (loopWanted_) mixer_.StartLoop(kBackgroundLoop, kBackgroundGain);
    else mixer_.StopLoop();
  }
  static const std::array<int, host::kSoundCount> order = PriorityOrder();
  for (int index : order) {
    uint16_t& count = requested_[static_cast<size_t>(index)];
    if (count == 0) continue;
    // Cleared whether or not the sound starts: a refused request is not carried over to the next
    // frame.
    count = 0;
    // One start per frame at most: a frame's repeats would land on the same sample.
    const SoundInfo& info = InfoOf(index);
    if (info.vibrateMs > 0 && vibration_ && haptics_) haptics_->Vibrate(info.vibrateMs);
    if (mixer_.Play(index) && onSound_) onSound_(info.name);
  }

  // Requests have already been started by now, even in a frame of no time. A NaN fails the first
  // test.
  if (!(seconds > 0) || !std::isfinite(seconds)) return;
  // The fraction is carried on so that time does not drift: at 60 frames a second 367.5 samples
  // are due, giving 367 and then 368.
  pendingFrames_ += seconds * kOutputRate;
  const auto frames = static_cast<int64_t>(pendingFrames_);
  pendingFrames_ -= static_cast<double>(frames);
  if (!recorder_) {
    mixer_.Advance(frames);
    return;
  }
  for (int64_t left = frames; left > 0;) {
    const int n = static_cast<int>(std::min<int64_t>(left, static_cast<int64_t>(block_.size())));
    mixer_.Render(block_.data(), n);
    recorder_->Append(block_.data(), n);
    left -= n;
  }
}

}  // namespace engine::audio

namespace host::audio {

using engine::audio::AudioSystem;

void Play(Sound sound) {
  if (AudioSystem* a = AudioSystem::Current()) a->Request(sound);
}
void SetMuted(bool muted) {
  if (AudioSystem* a = AudioSystem::Current()) a->SetMuted(muted);
}
bool Muted() {
  AudioSystem* a = AudioSystem::Current();
  return a && a->Muted();
}
void SetVibration(bool enabled) {
  if (AudioSystem* a = AudioSystem::Current()) a->SetVibration(enabled);
}

}  // namespace host::audio
