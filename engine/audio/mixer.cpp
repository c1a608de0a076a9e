/*
 * Decides which sounds get a voice and moves those voices through their clips. Play applies the
 * throttle, has MakeRoom free a slot and headroom, and then hands over to Start, which fills the
 * slot and tells the listener. Time passes only through Render, which writes samples, or Advance,
 * which just moves the positions. A slot is free when its sound is negative, and the extra last
 * slot belongs to the loop.
 */
#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine::audio {

namespace {
constexpr uint64_t kOne = uint64_t{1} << 32;
// Half the minimum, so that subtracting it from the current time cannot overflow.
constexpr int64_t kNever = std::numeric_limits<int64_t>::min() / 2;
constexpr int kLoopSlot = Mixer::kMaxVoices;

// Gives the clip samples to move per output sample, in 32.32 fixed point. A 44100 Hz clip at an
// output of 22050 Hz and pitch 1 steps by 2.0, stored as 2^33.
uint64_t StepFor(const Clip& clip, float pitch, int outputRate) {
  const double step = static_cast<double>(clip.rate) / outputRate * pitch;
  return static_cast<uint64_t>(std::llround(step * static_cast<double>(kOne)));
}
}  // namespace

Mixer::Mixer(int outputRate) : rate_(outputRate > 0 ? outputRate : 22050) {}

void Mixer::SetSounds(std::span<const Clip> clips, std::span<const SoundRule> rules) {
  // Voices hold indices into the old clips, so they must end before the spans are replaced.
  for (int i = 0; i <= kMaxVoices; ++i) Stop(i);
  clips_ = clips;
  rules_ = rules;
  lastStart_.assign(clips.size(), kNever);
  burst_.assign(clips.size(), 0);
}

bool Mixer::Play(int index) {
  if (index < 0 || static_cast<size_t>(index) >= clips_.size() || static_cast<size_t>(index) >= rules_.size()) return false;
  const Clip& clip = clips_[static_cast<size_t>(index)];
  const SoundRule& rule = rules_[static_cast<size_t>(index)];
  // Interpolation needs two samples; with one, a voice would end where it begins.
  if (!clip.samples || clip.length < 2 || clip.rate <= 0) return false;
  int64_t& last = lastStart_[static_cast<size_t>(index)];
  // Taken before last is overwritten, as the burst step below needs it too. Since last changes
  // only on success, a refused request does not prolong the throttle.
  const double sinceLast = static_cast<double>(now_ - last) / rate_;
  if (sinceLast < rule.minInterval) return false;

  float gain = rule.gain;
  if (!MakeRoom(gain, clip.peak, rule.priority)) return false;

  float pitch = 1;
  if (rule.risesInBursts) {
    int& step = burst_[static_cast<size_t>(index)];
    // The first start has step 0; two more, each within the gap, reach step 2 and a pitch of
    // 2^(2/24), about 1.06. At step 24 the pitch stays at 2, and a longer pause returns it to 1.
    step = sinceLast <= kBurstGap ? std::min(step + 1, kBurstSteps) : 0;
    pitch = std::exp2(static_cast<float>(step) / kBurstSteps);
  }
  last = now_;
  for (int slot = 0; slot < kMaxVoices; ++slot)
    if (voices_[static_cast<size_t>(slot)].sound < 0) {
      Start(slot, index, gain, pitch, rule.priority);
      return true;
    }
  return false;  // MakeRoom leaves a slot free
}

// Frees a slot and enough of the headroom for a voice of this peak and priority, cutting
// the lowest-priority, oldest voices that are not above it. When only louder-ranked voices
// are left, the new one may still play more quietly in what headroom remains.
bool Mixer::MakeRoom(float& gain, float clipPeak, int priority) {
  // Each turn either returns or stops one voice, so the loop ends.
  for (;;) {
    const bool slotFree = ActiveVoices() < kMaxVoices;
    // The loop's peak counts here, but the search below does not visit its slot: it takes up
    // headroom and is not cut for a one-shot.
    const float room = kHeadroom - PeakBudgetInUse();
    if (slotFree && clipPeak * gain <= room) return true;
    int victim = -1;
    for (int slot = 0; slot < kMaxVoices; ++slot) {
      const Voice& v = voices_[static_cast<size_t>(slot)];
      if (v.sound < 0 || v.priority > priority) continue;
      if (victim < 0) {
        victim = slot;
        continue;
      }
      const Voice& best = voices_[static_cast<size_t>(victim)];
      if (v.priority < best.priority || (v.priority == best.priority && v.started < best.started)) victim = slot;
    }
    if (victim < 0) {
      // With peak 1, gain 1 and room 0.5 the sound plays at gain 0.5, as 0.4 still fits. With room
      // 0.3 it is dropped.
      if (!slotFree || clipPeak * gain * kQuietestShare > room) return false;
      gain = room / clipPeak;
      return true;
    }
    Stop(victim);
    // Stop does not tell the listener, so whoever cuts a voice short has to.
    if (listener_) listener_->VoiceStopped(victim);
  }
}

void Mixer::Start(int slot, int sound, float gain, float pitch, int priority) {
  const Clip& clip = clips_[static_cast<size_t>(sound)];
  Voice& v = voices_[static_cast<size_t>(slot)];
  v.sound = sound;
  v.position = 0;
  v.step = StepFor(clip, pitch, rate_);
  // A one-shot ends where interpolation would need the sample past its last.
  v.end = slot == kLoopSlot ? static_cast<uint64_t>(clip.length) * kOne : static_cast<uint64_t>(clip.length - 1) * kOne;
  v.gain = gain;
  v.pitch = pitch;
  // Uses the gain after MakeRoom's reduction, so the budget counts what is really played.
  v.peak = clip.peak * gain;
  v.priority = priority;
  v.started = now_;
  if (listener_) listener_->VoiceStarted(slot, sound, gain, pitch, slot == kLoopSlot);
}

// A default Voice has sound -1, which marks the slot as free.
void Mixer::Stop(int slot) { voices_[static_cast<size_t>(slot)] = Voice{}; }

// The loop passes neither the throttle nor MakeRoom. Its gain is used as given and lessens the
// headroom for later sounds.
void Mixer::StartLoop(int index, float gain) {
  if (index < 0 || static_cast<size_t>(index) >= clips_.size()) return;
  const Clip& clip = clips_[static_cast<size_t>(index)];
  if (!clip.samples || clip.length < 2 || clip.rate <= 0) return;
  Start(kLoopSlot, index, gain, 1, std::numeric_limits<int>::max());
}

void Mixer::StopLoop() {
  if (voices_[kLoopSlot].sound < 0) return;
  Stop(kLoopSlot);
  if (listener_) listener_->VoiceStopped(kLoopSlot);
}

void Mixer::Render(float* out, int frames) {
  if (frames <= 0) return;
  std::fill(out, out + frames, 0.0f);
  for (int slot = 0; slot <= kMaxVoices; ++slot) {
    Voice& v = voices_[static_cast<size_t>(slot)];
    if (v.sound < 0) continue;
    const Clip& clip = clips_[static_cast<size_t>(v.sound)];
    const float* s = clip.samples;
    const bool loop = slot == kLoopSlot;
    // Muting only zeroes the gain; positions still move, so voices end at the same time as when
    // heard.
    const float gain = muted_ ? 0.0f : v.gain;
    for (int i = 0; i < frames; ++i) {
      if (v.position >= v.end) {
        if (!loop) {
          // This resets the voice that v refers to, which is why sound is tested again after the
          // loop.
          Stop(slot);
          break;
        }
        // Subtracting the end instead of setting 0 keeps the fraction, so the loop's period stays
        // exact.
        v.position -= v.end;
      }
      // The high 32 bits are the sample and the low 32 the fraction: position 3.25 mixes three
      // quarters of sample 3 with one quarter of sample 4.
      const auto at = static_cast<size_t>(v.position >> 32);
      const float frac = static_cast<float>(v.position & (kOne - 1)) * (1.0f / 4294967296.0f);
      // The loop's last sample blends into its first, so the seam is interpolated like any other
      // step.
      const size_t next = loop && at + 1 == static_cast<size_t>(clip.length) ? 0 : at + 1;
      out[i] += (s[at] + (s[next] - s[at]) * frac) * gain;
      v.position += v.step;
    }
    // Reaching the end on the last sample of the stretch ends the voice now, as Advance does.
    if (v.sound >= 0 && !loop && v.position >= v.end) Stop(slot);
  }
  now_ += frames;
}

void Mixer::Advance(int64_t frames) {
  if (frames <= 0) return;
  // Steps stay below 2^40 (pitch and rate ratio are small), so 2^20 of them fit 64 bits.
  constexpr int64_t kChunk = int64_t{1} << 20;
  for (int slot = 0; slot <= kMaxVoices; ++slot) {
    Voice& v = voices_[static_cast<size_t>(slot)];
    if (v.sound < 0) continue;
    if (slot == kLoopSlot) {
      for (int64_t left = frames; left > 0; left -= kChunk)
        v.position = (v.position + v.step * static_cast<uint64_t>(std::min(left, kChunk))) % v.end;
      continue;
    }
    // As in Render: the voice lives on only while it is short of its end after the stretch.
    const uint64_t remaining = v.end > v.position ? v.end - v.position : 0;
    const uint64_t n = static_cast<uint64_t>(frames);
    // Dividing first avoids an overflow in the product. With 10 remaining and step 3, four frames
    // exceed 10 / 3 = 3 and end the voice, while three reach 9 and it lives on. Had 9 remained,
    // three frames would meet the end exactly and the next test would stop it.
    if (v.step > 0 && n > remaining / v.step) Stop(slot);
    else if (v.step > 0 && v.step * n >= remaining) Stop(slot);
    else v.position += v.step * n;
  }
  now_ += frames;
}

std::array<Mixer::VoiceView, Mixer::kMaxVoices> Mixer::Voices() const {
  std::array<VoiceView, kMaxVoices> out{};
  for (int slot = 0; slot < kMaxVoices; ++slot) {
    const Voice& v = voices_[static_cast<size_t>(slot)];
    out[static_cast<size_t>(slot)] = VoiceView{v.sound, v.gain, v.pitch, v.started};
  }
  return out;
}

// Counts one-shots only, since it is compared with kMaxVoices; the loop has its own slot.
int Mixer::ActiveVoices() const {
  int n = 0;
  for (int slot = 0; slot < kMaxVoices; ++slot) n += voices_[static_cast<size_t>(slot)].sound >= 0;
  return n;
}

// Covers the loop's slot too. It adds the peaks as if they fell on the same sample, so the real
// mix cannot be louder.
float Mixer::PeakBudgetInUse() const {
  float sum = 0;
  for (const Voice& v : voices_)
    if (v.sound >= 0) sum += v.peak;
  return sum;
}

}  // namespace engine::audio
