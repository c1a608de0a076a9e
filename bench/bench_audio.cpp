// What sound costs a frame: the engine's sound step after a frame in which the game asks
// for everything that can come at once (a dig hit, a stone, a coin and a payment tick every
// frame, a sale and an upgrade now and then), with the background loop playing.
//   - on a device: the step starts voices on openal-soft (its null device, so no sound card is
//     needed; the device mixes on its own thread, as a real one does);
//   - mixed offline: our own mixer renders the frame's 1/60 s into a WAV writer, as digsim
//     --audio-out does.
// Neither may allocate: operator new is counted and the benchmark fails when it is not 0.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/support/alloc_counter.h"
#include "engine/audio/audio_system.h"
#include "engine/audio/openal_output.h"
#include "engine/core/engine.h"
#include "host/audio.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;

// The busiest frames the game makes, in a cycle of a second.
void AskForABusyFrame(int frame) {
  host::audio::Play(host::Sound::DigHit);
  host::audio::Play(host::Sound::StoneLanded);
  host::audio::Play(host::Sound::CoinLanded);
  host::audio::Play(host::Sound::PaymentTick);
  if (frame % 60 == 0) host::audio::Play(host::Sound::Sale);
  if (frame % 60 == 30) host::audio::Play(host::Sound::ShovelUpgraded);
}

void Measure(benchmark::State& state, engine::audio::AudioSystem& audio) {
  audio.SetBackgroundLoop(true);
  int frame = 0;
  for (int i = 0; i < 120; ++i) {
    AskForABusyFrame(frame++);
    audio.EndFrame(kFrame);
  }
  const uint64_t before = alloc_count::AllocationsSoFar();
  for (auto _ : state) {
    AskForABusyFrame(frame++);
    audio.EndFrame(kFrame);
  }
  const uint64_t allocations = alloc_count::AllocationsSoFar() - before;
  state.counters["allocations"] = static_cast<double>(allocations);
  state.counters["voices"] = audio.GetMixer().ActiveVoices();
  if (allocations != 0) state.SkipWithError("the sound step allocated on the heap");
}

void BM_SoundStepOnADevice(benchmark::State& state) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  engine::Engine eng(false);
  engine::audio::AudioSystem audio(eng);
  std::string error;
  auto device = engine::audio::OpenAlOutput::Open(engine::audio::SoundBank::Embedded(), &error);
  if (!device) {
    state.SkipWithError(error.c_str());
    return;
  }
  audio.SetOutput(std::move(device));
  Measure(state, audio);
}
BENCHMARK(BM_SoundStepOnADevice)->MinTime(1.0);

void BM_SoundStepMixedOffline(benchmark::State& state) {
  engine::Engine eng(false);
  engine::audio::AudioSystem audio(eng);
  engine::audio::WavWriter wav;
  std::string error;
  if (!wav.Open("/dev/null", engine::audio::AudioSystem::kOutputRate, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  audio.RecordTo(&wav);
  Measure(state, audio);
}
BENCHMARK(BM_SoundStepMixedOffline)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
