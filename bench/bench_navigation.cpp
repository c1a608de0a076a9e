// Navigation and animation cost per frame.
//
// BM_AgentMove/N: one agent walking circles against the borders of its island, in a world of
// N x N islands laid out as the game lays them (a 16 x 16 walkable area and four border boxes
// each). The cost of a move must not grow with the size of the world.
// BM_AnimatorsFrame/N: the animation stage of a frame with N spinning coins and a digging
// digger whose stroke calls an operation. Both fail when a measured frame allocates.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "bench/support/alloc_counter.h"
#include "engine/animation/animator.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/navigation/navigation.h"

namespace {

std::unique_ptr<engine::Engine> EmptyEngine() {
  auto e = std::make_unique<engine::Engine>(true);
  e->SetLogSink([](std::string_view) {});
  auto scene = std::make_unique<engine::Scene>();
  scene->name = "bench";
  e->SetScene(std::move(scene));
  return e;
}

void BM_AgentMove(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto e = EmptyEngine();
  engine::Scene& scene = e->CurrentScene();
  host::SceneObject& world = scene.CreateObject("World");
  for (int x = 0; x < n; ++x)
    for (int z = 0; z < n; ++z) {
      host::SceneObject& island = scene.CreateObject("Island", &world);
      island.SetPosition({16.0f * x, 0, 16.0f * z});
      scene.AddComponent<engine::NavWalkableArea>(island).size = {16, 16};
      const struct {
        float x, z, sx, sz;
      } borders[] = {{-7.85f, 0, 0.3f, 16}, {7.85f, 0, 0.3f, 16}, {0, 7.85f, 16, 0.3f}, {0, -7.85f, 16, 0.3f}};
      for (const auto& b : borders) {
        host::SceneObject& border = scene.CreateObject("Border", &island);
        border.SetLocalPosition({b.x, 0.4f, b.z});
        border.SetLocalScale({b.sx, 0.8f, b.sz});
        scene.AddComponent<engine::NavObstacle>(border);
      }
    }
  host::SceneObject& digger = scene.CreateObject("Digger");
  const float cx = 16.0f * (n / 2), cz = 16.0f * (n / 2);
  digger.SetPosition({cx, 0, cz});
  auto& agent = scene.AddComponent<engine::NavAgent>(digger);
  agent.radius = 0.35f;
  scene.Start();
  agent.Move({0.01f, 0, 0});  // builds the surface

  int frame = 0;
  const uint64_t before = alloc_count::AllocationsSoFar();
  for (auto _ : state) {
    // Out toward the borders and round along them: most moves slide.
    const float a = static_cast<float>(frame++) * 0.02f;
    agent.Move({std::cos(a) * 0.3f + (digger.Position().x < cx ? 0.1f : -0.02f), 0, std::sin(a) * 0.3f});
  }
  const uint64_t allocations = alloc_count::AllocationsSoFar() - before;
  state.counters["items"] = static_cast<double>(n) * n * 5;
  state.counters["allocations"] = static_cast<double>(allocations);
  if (allocations != 0) state.SkipWithError("a move allocated on the heap");
}
BENCHMARK(BM_AgentMove)->Arg(5)->Arg(50)->Arg(150);

void BM_AnimatorsFrame(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto e = EmptyEngine();
  engine::Scene& scene = e->CurrentScene();
  for (int i = 0; i < n; ++i) {
    host::SceneObject& coin = scene.CreateObject("Coin");
    auto& a = scene.AddComponent<engine::Animator>(coin);
    engine::AnimClip clip;
    clip.name = "Spin";
    clip.length = 1;
    engine::AnimTrack spin;
    spin.property = engine::AnimTrackProperty::Rotation;
    spin.keys = {{0, {0, 0, 0}}, {0.5f, {0, 180, 0}}, {1, {0, 360, 0}}};
    clip.tracks = {spin};
    a.clips = {clip};
    engine::AnimState s;
    s.name = "Coin360";
    s.clip = "Spin";
    a.states = {s};
  }
  // The digger's model: a dig clip whose stroke calls CallDig.SingleDig through the registry
  // (with no digger behind it, so the call itself costs nothing).
  host::SceneObject& model = scene.CreateObject("Model");
  if (const host::ComponentType* callDig = host::Registry().Find("CallDig")) scene.AddComponent(model, *callDig);
  auto& digger = scene.AddComponent<engine::Animator>(model);
  engine::AnimClip dig;
  dig.name = "DigClip";
  dig.length = 0.5f;
  engine::AnimEvent stroke;
  stroke.time = 0.25f;
  stroke.method = "SingleDig";
  stroke.component = "CallDig";
  dig.events = {stroke};
  digger.clips = {dig};
  digger.states = {engine::AnimState{"Dig", "DigClip", true, 1, 0}};
  scene.Start();
  auto* system = e->Find<engine::AnimationSystem>();
  for (int i = 0; i < 10; ++i) system->AfterFrameHooks(scene, 1.0f / 60);

  const uint64_t before = alloc_count::AllocationsSoFar();
  for (auto _ : state) system->AfterFrameHooks(scene, 1.0f / 60);
  const uint64_t allocations = alloc_count::AllocationsSoFar() - before;
  state.counters["animators"] = static_cast<double>(system->AnimatorCount());
  state.counters["allocations"] = static_cast<double>(allocations);
  if (allocations != 0) state.SkipWithError("an animation frame allocated on the heap");
}
BENCHMARK(BM_AnimatorsFrame)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
