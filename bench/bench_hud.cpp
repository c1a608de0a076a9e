// The player HUD's cost per frame over the default world: frames of the idle game with and
// without the HUD (its hints, price labels kept on screen, markers and feedback), and the
// HUD's steady frames must not allocate (counted; the benchmark fails when they do).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/support/alloc_counter.h"
#include "engine/core/engine.h"
#include "engine/core/memory_store.h"
#include "engine/scenefile/scene_loader.h"
#include "engine/ui/player_hud.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

std::unique_ptr<engine::Engine> World(bool withHud) {
  auto eng = std::make_unique<engine::Engine>();
  eng->SetStore(std::make_unique<engine::MemoryStore>());
  eng->SetLogSink([](std::string_view) {});
  eng->Input().screenWidth = 720;
  eng->Input().screenHeight = 1280;
  if (withHud) eng->AddSubsystem(std::make_unique<engine::ui::PlayerHud>(nullptr));
  eng->AddSceneSource([] { return engine::LoadEmbeddedScene("default_world.json"); });
  eng->LoadScene(0);
  for (int i = 0; i < 120; ++i) eng->Frame(kFrame);  // past the start, the hint showing
  return eng;
}

void BM_IdleFrame(benchmark::State& state) {
  const bool withHud = state.range(0) != 0;
  std::unique_ptr<engine::Engine> eng = World(withHud);
  const uint64_t before = alloc_count::AllocationsSoFar();
  for (auto _ : state) eng->Frame(kFrame);
  const uint64_t allocations = alloc_count::AllocationsSoFar() - before;
  state.counters["allocations"] = static_cast<double>(allocations);
  if (withHud && allocations != 0) state.SkipWithError("a steady frame with the HUD allocated on the heap");
  state.SetLabel(withHud ? "with the player HUD" : "without");
}
BENCHMARK(BM_IdleFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
