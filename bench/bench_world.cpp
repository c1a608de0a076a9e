// Cost of the shipped world as it grows: the default world (5 x 5 islands) beside the same
// world made 32 x 32 by its generator (about 108,000 objects, 61,000 pieces). Each benchmark
// takes the grid size as its first argument.
//
// - Load: reading the scene file and starting it.
// - IdleFrame: the digger standing on the start island, nothing moving; the second argument
//   1 opens every island first (as if all were bought), 0 leaves them locked.
// - DigFrame: the digger digging the start island's field: strokes, sinking pieces, stones
//   thrown and flying to the digger and stacked. Pieces in reach that are dug out are
//   restored at once, so every frame is a digging frame.
// - Pickups: 1,000 stones in flight around the digger (thrown as a piece throws them, then
//   homing, slowly enough that none arrives while the frames are timed).
//
// - IdleFrameZonesIn, DigFrameZonesIn: the same frames with the zones of islands out of reach
//   left in Bullet's world, as they were before the game kept them out, for comparison.
// - GroundRay: the digger's ground probe alone; the second argument 1 keeps zones out of reach.
//
// The counter "allocs" is the heap allocations per timed frame (operator new and Bullet's
// allocator); "bullet_objects" the collision objects in Bullet's world, "zones_out" the
// trigger volumes kept out of it.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/alloc_counter.h"
#include "bench/support/grid_world.h"
#include "digger/dig.h"
#include "economy/collectable.h"
#include "economy/currency_manager.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_world.h"
#include "engine/scenefile/scene_loader.h"
#include "flow/saved_keys.h"
#include "host/host.h"
#include "world/island.h"
#include "world/piece.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// A store that keeps values and nothing else, as a phone's would: the engine's memory store
// also records every write for tests, which would count as allocations here.
class QuietStore : public host::KeyValueStore {
 public:
  bool Contains(std::string_view key) override { return values_.find(key) != values_.end(); }
  int32_t ReadInt(std::string_view key) override {
    auto it = values_.find(key);
    return it == values_.end() ? 0 : static_cast<int32_t>(it->second);
  }
  float ReadFloat(std::string_view key) override {
    auto it = values_.find(key);
    return it == values_.end() ? 0.0f : static_cast<float>(it->second);
  }
  void WriteInt(std::string_view key, int32_t value) override { Put(key, value); }
  void WriteFloat(std::string_view key, float value) override { Put(key, value); }

 private:
  void Put(std::string_view key, double value) {
    auto it = values_.find(key);
    if (it == values_.end()) values_.emplace(std::string(key), value);
    else it->second = value;
  }
  std::map<std::string, double, std::less<>> values_;
};

// Bullet's allocations are counted too. Set before any Bullet object exists: memory from one
// allocator must go back to the same one.
void CountBulletAllocations() { btAlignedAllocSetCustom(&alloc_count::CountedAlloc, &alloc_count::CountedFree); }

template <class T>
T& FieldOf(host::Component& c, const char* name) {
  T* p = host::FieldPtr<T>(c, name);
  if (!p) std::abort();
  return *p;
}

struct World {
  std::unique_ptr<engine::Engine> engine;
  engine::Scene& scene() { return engine->CurrentScene(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine->Frame(kFrame);
  }
};

// Every island object of the world, found by its component.
std::vector<game::Island*> Islands(engine::Scene& scene) {
  std::vector<game::Island*> out;
  scene.ForEach([&](host::SceneObject& o) {
    if (o.IsTemplate()) return;
    if (auto* island = o.GetComponent<game::Island>()) out.push_back(island);
  });
  return out;
}

// The world of n x n islands, started and settled (countdown over, first frames done).
// With openAll every island is stored as bought before the start, so all load open.
std::unique_ptr<World> MakeWorld(int n, bool openAll, bool zonesIn = false) {
  CountBulletAllocations();
  auto w = std::make_unique<World>();
  w->engine = std::make_unique<engine::Engine>(true);
  w->engine->SetLogSink([](std::string_view) {});
  auto store = std::make_unique<QuietStore>();
  QuietStore* stored = store.get();
  w->engine->SetStore(std::move(store));
  w->engine->Input().screenWidth = 720;
  w->engine->Input().screenHeight = 1280;
  host::random::Seed(1);
  w->engine->SetScene(engine::LoadSceneFile(bench_support::GridWorldFile(n)));
  if (openAll)
    for (game::Island* island : Islands(w->scene())) stored->WriteInt(game::saved_keys::IslandKey(island->Object().Id()), 1);
  w->scene().Start();
  if (zonesIn) engine::PhysicsWorld::Current()->KeepZonesOutOfReach(false);
  w->Frames(240);
  return w;
}

void CountPhysics(benchmark::State& state) {
  const engine::PhysicsWorld* physics = engine::PhysicsWorld::Current();
  state.counters["bullet_objects"] = physics->ObjectsInWorld();
  state.counters["zones_out"] = physics->ZonesOutOfReach();
}

void CountAllocs(benchmark::State& state, uint64_t before, uint64_t frames) {
  const uint64_t allocs = alloc_count::AllocationsSoFar() - before;
  state.counters["allocs"] = frames ? static_cast<double>(allocs) / static_cast<double>(frames) : 0.0;
}

void BM_World_Load(benchmark::State& state) {
  CountBulletAllocations();
  const std::string& file = bench_support::GridWorldFile(static_cast<int>(state.range(0)));
  size_t objects = 0;
  for (auto _ : state) {
    auto eng = std::make_unique<engine::Engine>(true);
    eng->SetLogSink([](std::string_view) {});
    eng->SetStore(std::make_unique<QuietStore>());
    eng->SetScene(engine::LoadSceneFile(file));
    eng->CurrentScene().Start();
    objects = eng->CurrentScene().ObjectCount();
    state.PauseTiming();  // tearing the world down is not loading it
    eng.reset();
    state.ResumeTiming();
  }
  state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_World_Load)->Arg(5)->Arg(32)->Unit(benchmark::kMillisecond)->Iterations(3);

void IdleFrames(benchmark::State& state, bool zonesIn) {
  auto w = MakeWorld(static_cast<int>(state.range(0)), state.range(1) != 0, zonesIn);
  const uint64_t before = alloc_count::AllocationsSoFar();
  uint64_t frames = 0;
  for (auto _ : state) {
    w->engine->Frame(kFrame);
    ++frames;
  }
  CountAllocs(state, before, frames);
  state.counters["objects"] = static_cast<double>(w->scene().ObjectCount());
  int open = 0;
  for (game::Island* island : Islands(w->scene())) open += island->Activated() ? 1 : 0;
  state.counters["open"] = open;
  CountPhysics(state);
}
void BM_World_IdleFrame(benchmark::State& state) { IdleFrames(state, false); }
BENCHMARK(BM_World_IdleFrame)
    ->Args({5, 0})
    ->Args({32, 0})
    ->Args({5, 1})
    ->Args({32, 1})
    ->Unit(benchmark::kMicrosecond);
void BM_World_IdleFrameZonesIn(benchmark::State& state) { IdleFrames(state, true); }
BENCHMARK(BM_World_IdleFrameZonesIn)->Args({5, 0})->Args({32, 0})->Unit(benchmark::kMicrosecond);

void BM_World_GroundRay(benchmark::State& state) {
  auto w = MakeWorld(static_cast<int>(state.range(0)), false, state.range(1) == 0);
  const host::SceneObject& digger = game::Dig::Instance()->Object();
  // The digger's probe: from 2 units above it, straight down, unlimited, past layers 2 and 9.
  const host::Vec3 origin = digger.Position() + host::Vec3(0, 2, 0);
  constexpr int32_t kProbeMask = ~((1 << 2) | (1 << 9));
  host::RaycastHit hit;
  for (auto _ : state) {
    benchmark::DoNotOptimize(host::physics::Raycast(origin, host::Vec3::Down(), -1.0f, kProbeMask, hit));
  }
  CountPhysics(state);
}
BENCHMARK(BM_World_GroundRay)->Args({5, 0})->Args({32, 0})->Args({5, 1})->Args({32, 1});

// The pieces of the start island within reach of a dig point placed over its first piece.
struct DigSpot {
  std::vector<game::Piece*> inReach;
};

DigSpot PlaceDiggerAtField(World& w) {
  engine::Scene& scene = w.scene();
  game::Dig* dig = game::Dig::Instance();
  if (!dig) std::abort();
  host::SceneObject& digger = dig->Object();
  host::SceneObject* point = FieldOf<host::Ref<host::SceneObject>>(*dig, "_digPoint").Get();
  const float range = FieldOf<float>(*dig, "_digRange");
  // The start island's dig zone: the one the digger stands on at the start.
  game::Piece* first = nullptr;
  float best = 1e30f;
  scene.ForEach([&](host::SceneObject& o) {
    if (o.IsTemplate() || !o.ActiveInScene()) return;
    if (auto* p = o.GetComponent<game::Piece>()) {
      const float d = (o.Position() - digger.Position()).SqrMagnitude();
      if (d < best) {
        best = d;
        first = p;
      }
    }
  });
  if (!first || !point) std::abort();
  const host::Vec3 offset = point->Position() - digger.Position();
  const host::Vec3 target = first->Object().Position();
  digger.SetPosition({target.x - offset.x, digger.Position().y, target.z - offset.z});
  DigSpot spot;
  const host::Vec3 at = point->Position();
  scene.ForEach([&](host::SceneObject& o) {
    if (o.IsTemplate() || !o.ActiveInScene()) return;
    if (auto* p = o.GetComponent<game::Piece>())
      if ((o.Position() - at).Magnitude() <= range + 1.0f) spot.inReach.push_back(p);
  });
  return spot;
}

void DigFrames(benchmark::State& state, bool zonesIn) {
  auto w = MakeWorld(static_cast<int>(state.range(0)), false, zonesIn);
  DigSpot spot = PlaceDiggerAtField(*w);
  game::Dig& dig = *game::Dig::Instance();
  auto oneFrame = [&] {
    w->engine->Frame(kFrame);
    bool allDone = true;
    for (game::Piece* p : spot.inReach) allDone = allDone && p->Completed();
    if (allDone)
      for (game::Piece* p : spot.inReach) p->SetRestore();
  };
  for (int i = 0; i < 600; ++i) oneFrame();  // digging, stones flying, lists at their size
  if (!FieldOf<bool>(dig, "_isDigging")) {
    state.SkipWithError("the digger is not digging");
    return;
  }
  const float stonesBefore = game::CurrencyManager::Instance()->CurrentStones();
  const uint64_t before = alloc_count::AllocationsSoFar();
  uint64_t frames = 0;
  for (auto _ : state) {
    oneFrame();
    ++frames;
  }
  CountAllocs(state, before, frames);
  state.counters["stones"] = game::CurrencyManager::Instance()->CurrentStones() - stonesBefore;
  CountPhysics(state);
}
void BM_World_DigFrame(benchmark::State& state) { DigFrames(state, false); }
BENCHMARK(BM_World_DigFrame)->Arg(5)->Arg(32)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
void BM_World_DigFrameZonesIn(benchmark::State& state) { DigFrames(state, true); }
BENCHMARK(BM_World_DigFrameZonesIn)->Arg(5)->Arg(32)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_World_Pickups(benchmark::State& state) {
  constexpr int kPickups = 1000;
  auto w = MakeWorld(static_cast<int>(state.range(0)), false);
  engine::Scene& scene = w->scene();
  host::SceneObject* stone = scene.Find("StonePickup");
  game::Dig* dig = game::Dig::Instance();
  if (!stone || !dig) std::abort();
  const host::Vec3 centre = dig->Object().Position();
  std::vector<host::Ref<host::SceneObject>> flying;
  for (int i = 0; i < kPickups; ++i) {
    // In rings 2 to 7 units around the digger, thrown up and away from it.
    const float angle = static_cast<float>(i) * 2.39996f;
    const float radius = 2.0f + 5.0f * static_cast<float>(i % 50) / 50.0f;
    const host::Vec3 at = centre + host::Vec3(std::cos(angle) * radius, 0.5f + 0.35f * static_cast<float>(i % 6),
                                              std::sin(angle) * radius);
    host::SceneObject& copy = scene.Instantiate(*stone, at, host::Quat::Identity());
    // Slow homing: none reaches the digger while frames are timed, however many are (at
    // 0.01 units a second the nearest needs over three minutes of frames).
    FieldOf<float>(*copy.GetComponent<game::Collectable>(), "_suckSpeed") = 0.01f;
    host::RigidBody* body = copy.GetComponent<host::RigidBody>();
    body->AddForce(host::Vec3::Up() * 160.0f);
    body->AddForce((at - centre).Normalized() * 70.0f);
    body->AddTorque({20, 0, 0});
    flying.emplace_back(&copy);
  }
  w->Frames(60);  // thrown, landed, homing
  const uint64_t before = alloc_count::AllocationsSoFar();
  uint64_t frames = 0;
  for (auto _ : state) {
    w->engine->Frame(kFrame);
    ++frames;
  }
  CountAllocs(state, before, frames);
  int left = 0;
  for (auto& ref : flying) left += ref.Get() ? 1 : 0;
  state.counters["in_flight"] = left;
  if (left != kPickups) state.SkipWithError("pickups arrived while timed");
}
BENCHMARK(BM_World_Pickups)->Arg(5)->Arg(32)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
