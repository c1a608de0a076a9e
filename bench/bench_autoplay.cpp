// The built-in player's cost in a frame: the frame of a world with every island bought (the
// late part of a long balance run), with the player deciding and steering before it, on the
// default 5 x 5 world and on a 32 x 32 world made by tools/make_default_world.py. The
// player's work should grow with what is near the digger, not with the world.
//
//   build/bench_autoplay --benchmark_filter=OpenWorld
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/support/grid_world.h"
#include "engine/autoplay/autoplayer.h"
#include "engine/core/engine.h"
#include "engine/core/memory_store.h"
#include "engine/core/scene.h"
#include "engine/scenefile/scene_loader.h"
#include "host/host.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

using bench_support::SourceDir;

// The generator's world of `grid` x `grid` islands, made once into the temporary folder.
std::string WorldFile(int grid) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("digger-bench-world-" + std::to_string(grid) + ".json")).string();
  if (!std::filesystem::exists(path)) {
    const std::string command = "python3 '" + SourceDir() + "/tools/make_default_world.py' --grid " +
                                std::to_string(grid) + " --out '" + path + ".part' >/dev/null && mv '" + path +
                                ".part' '" + path + "'";
    if (std::system(command.c_str()) != 0) std::abort();
  }
  return path;
}

struct OpenWorld {
  engine::Engine engine;
  std::unique_ptr<engine::Autoplayer> player;

  explicit OpenWorld(int grid) {
    engine.SetLogSink([](std::string_view) {});
    host::random::Seed(1);
    std::unique_ptr<engine::Scene> scene = engine::LoadSceneFile(WorldFile(grid));
    // A store in which every island is bought: the scene opens them all as it starts.
    auto store = std::make_unique<engine::MemoryStore>();
    scene->ForEach([&](host::SceneObject& o) {
      for (host::Component* c : o.Components())
        if (c->TypeName() == "Island") store->WriteInt(std::to_string(o.Id()), 1);
    });
    engine.SetStore(std::move(store));
    engine.SetScene(std::move(scene));
    engine.CurrentScene().Start();
    player = std::make_unique<engine::Autoplayer>(engine);
    // Into the steady part of play: walking to pieces, digging, selling.
    for (int i = 0; i < 1200; ++i) Step();
  }
  void Step() {
    player->BeforeFrame();
    engine.Frame(kFrame);
  }
};

// The whole frame; "player_us" is the part of it the player's deciding and steering took.
void BM_AutoplayFrame_OpenWorld(benchmark::State& state) {
  OpenWorld world(static_cast<int>(state.range(0)));
  using Clock = std::chrono::steady_clock;
  Clock::duration player{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    world.player->BeforeFrame();
    player += Clock::now() - t0;
    world.engine.Frame(kFrame);
  }
  state.counters["player_us"] = benchmark::Counter(
      std::chrono::duration<double, std::micro>(player).count() / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_AutoplayFrame_OpenWorld)->Arg(5)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
