// The dig loop's frame cost. A steady digging frame (the digger held against the end of the
// walkable ground with its shovel over the field, the dig animation striking, the pieces in
// reach sinking and gliding, the periodic piece check and the ground probe running) must not
// allocate: every operator new made while those frames run is counted, and the benchmark
// fails when the count is not 0. A second benchmark shows that idle pieces cost nothing per
// frame, so a field of 100,000 costs what a field of 100 does.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/support/grid_world.h"
#include "bench/support/alloc_counter.h"
#include "digger/dig.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/scenefile/scene_loader.h"
#include "host/host.h"
#include "world/dig_zone.h"
#include "world/piece.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

using bench_support::SourceDir;

template <class T>
T& FieldOf(host::Component& c, const char* name) {
  T* p = host::FieldPtr<T>(c, name);
  if (!p) std::abort();
  return *p;
}

// The shipped dig field, with pieces so deep that the benchmark never digs one out, and
// neither dig effects nor stones: those are new objects by nature, and a steady frame is
// the work of digging itself.
std::unique_ptr<engine::Engine> DiggingWorld() {
  auto e = std::make_unique<engine::Engine>(true);
  e->SetLogSink([](std::string_view) {});
  e->Input().screenWidth = 1280;
  e->Input().screenHeight = 720;
  host::random::Seed(1);
  e->SetScene(engine::LoadSceneFile(SourceDir() + "/content/scenes/dig_field.json"));
  engine::Scene& scene = e->CurrentScene();
  game::DigZone* zone = scene.Find("DigField")->GetComponent<game::DigZone>();
  for (const auto& ref : zone->PiecesList()) {
    game::Piece* piece = ref.Get();
    FieldOf<int>(*piece, "_shiftCount") = 1000000;
    FieldOf<float>(*piece, "_collectableSpawnShiftPercent") = 100.0f;
    FieldOf<host::Ref<host::SceneObject>>(*piece, "_digParticlesPrefab") = nullptr;
  }
  scene.Start();
  e->Frame(kFrame);
  // Drag to the right and keep holding: the digger walks to the field and stays there.
  e->Input().PressPointer({640, 360, 0});
  e->Frame(kFrame);
  e->Input().MovePointer({840, 360, 0});
  for (int i = 0; i < 600; ++i) e->Frame(kFrame);
  return e;
}

void BM_SteadyDiggingFrame(benchmark::State& state) {
  std::unique_ptr<engine::Engine> e = DiggingWorld();
  engine::Scene& scene = e->CurrentScene();
  game::Dig& dig = *scene.Find("Digger")->GetComponent<game::Dig>();
  game::Piece& middle = *scene.Find("DigField/Piece_1_1")->GetComponent<game::Piece>();
  if (!FieldOf<bool>(dig, "_isDigging")) {
    state.SkipWithError("the digger is not digging");
    return;
  }
  const int stepsBefore = FieldOf<int>(middle, "_currentShiftCount");

  const uint64_t before = alloc_count::AllocationsSoFar();
  for (auto _ : state) e->Frame(kFrame);
  const uint64_t allocations = alloc_count::AllocationsSoFar() - before;

  const int strokes = stepsBefore - FieldOf<int>(middle, "_currentShiftCount");
  state.counters["allocations"] = static_cast<double>(allocations);
  state.counters["strokes"] = static_cast<double>(strokes);
  if (state.iterations() > 60 && strokes == 0) state.SkipWithError("no stroke landed while measuring");
  if (allocations != 0) state.SkipWithError("a steady digging frame allocated on the heap");
}
BENCHMARK(BM_SteadyDiggingFrame)->MinTime(1.0);

// A field of idle pieces (set up, never struck) in one zone: no piece asks for a frame.
void BM_IdlePieces(benchmark::State& state) {
  auto e = std::make_unique<engine::Engine>(true);
  e->SetLogSink([](std::string_view) {});
  e->SetScene(std::make_unique<engine::Scene>());
  engine::Scene& scene = e->CurrentScene();
  host::SceneObject& field = scene.CreateObject("Field");
  game::DigZone& zone = scene.AddComponent<game::DigZone>(field);
  zone._restoreDelay = 5.0f;
  auto& list = FieldOf<std::vector<host::Ref<game::Piece>>>(zone, "_piecesList");
  const int count = static_cast<int>(state.range(0));
  for (int i = 0; i < count; ++i) {
    host::SceneObject& o = scene.CreateObject("Piece", &field);
    o.SetTag("Piece");
    o.SetLocalPosition({static_cast<float>(i % 316), 0, static_cast<float>(i / 316)});
    game::Piece& piece = scene.AddComponent<game::Piece>(o);
    FieldOf<int>(piece, "_shiftCount") = 4;
    FieldOf<float>(piece, "_maxShiftDistance") = 1.0f;
    FieldOf<float>(piece, "_collectableSpawnShiftPercent") = 12.5f;
    list.emplace_back(&piece);
  }
  scene.Start();
  e->Frame(kFrame);
  e->Frame(kFrame);

  const uint64_t before = alloc_count::AllocationsSoFar();
  for (auto _ : state) e->Frame(kFrame);
  state.counters["allocations"] = static_cast<double>(alloc_count::AllocationsSoFar() - before);
  state.counters["pieces"] = static_cast<double>(count);
}
BENCHMARK(BM_IdlePieces)->Arg(100)->Arg(10000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
