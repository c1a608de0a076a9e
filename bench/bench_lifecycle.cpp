// Cost of a frame of the core lifecycle as the scene grows: idle components must cost
// nothing, so a scene of 100,000 components of which 1,000 have an OnFrame costs about what
// the 1,000 alone cost. A steady frame must not allocate; the allocation counter
// counts every operator new made while frames run and fails the benchmark when it is not 0.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/support/alloc_counter.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "host/host.h"

namespace bench {

// A piece of scenery: no hooks at all.
class BenchIdle : public host::Component {
 public:
  float value = 0;
  static void Reflect(host::TypeBuilder<BenchIdle>& t) { t.Field("value", &BenchIdle::value); }
};
HOST_REGISTER_COMPONENT(BenchIdle)

// Something that moves: a little work every frame.
class BenchTicker : public host::Component {
 public:
  float value = 0;
  void OnFrame() override { value += host::time::Delta(); }
  static void Reflect(host::TypeBuilder<BenchTicker>& t) { t.Field("value", &BenchTicker::value); }
};
HOST_REGISTER_COMPONENT(BenchTicker)

struct World {
  std::unique_ptr<engine::Engine> engine = std::make_unique<engine::Engine>(false);
  engine::Scene& scene() { return engine->CurrentScene(); }
};

// `total` components on `total` objects; `ticking` of them have an OnFrame, spread evenly
// through the scene; `paused` of the tickers have asked not to be called for now.
std::unique_ptr<World> Build(int total, int ticking, int paused = 0) {
  auto w = std::make_unique<World>();
  engine::Scene& s = w->scene();
  const int every = ticking > 0 ? total / ticking : total + 1;
  int tickers = 0;
  std::vector<BenchTicker*> made;
  for (int i = 0; i < total; ++i) {
    host::SceneObject& o = s.CreateObject("o");
    if (ticking > 0 && i % every == 0 && tickers < ticking) {
      made.push_back(&s.AddComponent<BenchTicker>(o));
      ++tickers;
    } else {
      s.AddComponent<BenchIdle>(o);
    }
  }
  s.Start();
  for (int i = 0; i < paused && i < static_cast<int>(made.size()); ++i) made[static_cast<size_t>(i)]->SetFrameHookWanted(false);
  // Warm up: first frames run, lists settle to their steady size.
  for (int i = 0; i < 3; ++i) w->engine->Frame(1.0f / 60);
  return w;
}

void RunFrames(benchmark::State& state, World& w) {
  const uint64_t before = alloc_count::AllocationsSoFar();
  uint64_t frames = 0;
  for (auto _ : state) {
    w.engine->Frame(1.0f / 60);
    ++frames;
  }
  const uint64_t allocations = alloc_count::AllocationsSoFar() - before;
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0;
  state.counters["objects"] = static_cast<double>(w.scene().ObjectCount());
  if (allocations != 0) state.SkipWithError("a steady frame allocated");
}

void BM_Frame_TickersOnly(benchmark::State& state) {
  auto w = Build(static_cast<int>(state.range(0)), static_cast<int>(state.range(0)));
  RunFrames(state, *w);
}

void BM_Frame_TickersAmongIdle(benchmark::State& state) {
  auto w = Build(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  RunFrames(state, *w);
}

void BM_Frame_PausedTickers(benchmark::State& state) {
  const int total = static_cast<int>(state.range(0));
  auto w = Build(total, total, total - static_cast<int>(state.range(1)));
  RunFrames(state, *w);
}

// 1,000 tickers alone; the same 1,000 among 99,000 idle components; and, for comparison,
// 100,000 that all tick.
BENCHMARK(BM_Frame_TickersOnly)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame_TickersAmongIdle)->Args({100000, 1000})->Args({10000, 1000})->Unit(benchmark::kMicrosecond);
// 100,000 tickers of which all but 1,000 have paused their frame hook.
BENCHMARK(BM_Frame_PausedTickers)->Args({100000, 1000})->Unit(benchmark::kMicrosecond);

// Objects made and removed while the game runs (a pickup burst): the cost of one copy of a
// small template and its removal at the end of the frame.
void BM_InstantiateAndDestroy(benchmark::State& state) {
  auto w = Build(10000, 100);
  engine::Scene& s = w->scene();
  host::SceneObject& tpl = s.CreateObject("Pickup", nullptr, true);
  s.AddComponent<BenchTicker>(tpl);
  s.AddComponent<BenchIdle>(s.CreateObject("Mesh", &tpl));
  for (auto _ : state) {
    host::SceneObject& copy = s.Instantiate(tpl, {1, 2, 3}, host::Quat::Identity());
    s.Destroy(copy, 0);
    w->engine->Frame(1.0f / 60);
  }
}
BENCHMARK(BM_InstantiateAndDestroy)->Unit(benchmark::kMicrosecond);

// A pickup that arrives and removes itself: the frame that removes an object (and its
// child) must not allocate either.
void BM_DestroyOnePerFrame(benchmark::State& state) {
  constexpr int kObjects = 5000;
  auto w = Build(10000, 100);
  engine::Scene& s = w->scene();
  std::vector<host::SceneObject*> pickups;
  for (int i = 0; i < kObjects; ++i) {
    host::SceneObject& o = s.CreateObject("Pickup");
    s.AddComponent<BenchTicker>(o);
    s.AddComponent<BenchIdle>(s.CreateObject("Mesh", &o));
    pickups.push_back(&o);
  }
  // Warm up the removal lists with a few removals.
  for (int i = 0; i < 10; ++i) {
    s.Destroy(*pickups.back(), 0);
    pickups.pop_back();
    w->engine->Frame(1.0f / 60);
  }
  const uint64_t before = alloc_count::AllocationsSoFar();
  uint64_t frames = 0;
  for (auto _ : state) {
    s.Destroy(*pickups.back(), 0);
    pickups.pop_back();
    w->engine->Frame(1.0f / 60);
    ++frames;
  }
  const uint64_t allocations = alloc_count::AllocationsSoFar() - before;
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0;
  if (allocations != 0) state.SkipWithError("a frame that removes an object allocated");
}
BENCHMARK(BM_DestroyOnePerFrame)->Iterations(4000)->Unit(benchmark::kMicrosecond);

}  // namespace bench

BENCHMARK_MAIN();
