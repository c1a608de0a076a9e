// NEEDS_WINDOW
// Frames per second of the GL renderer (Mesa's software renderer here), with the draw calls
// and instances of a frame and the CPU time the renderer's own code spends building its
// instance lists (build_ms): the embedded default world, the same world made 32 x 32 by its
// generator (islands locked, or every island open), and a field of many pieces to show what
// instancing buys. Each frame runs the engine frame, draws at 1280 x 720 and waits for the GL
// work to finish. Without a display (run it under xvfb-run) the benchmarks are skipped.
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/grid_world.h"
#include "engine/core/engine.h"
#include "engine/core/memory_store.h"
#include "engine/gl/gl_renderer.h"
#include "engine/gl/window.h"
#include "engine/render/render_model.h"
#include "engine/scenefile/scene_loader.h"
#include "flow/saved_keys.h"
#include "world/island.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

// One hidden window; a renderer per multisampling level.
struct Gl {
  engine::gl::Window window;
  std::map<int, std::unique_ptr<engine::gl::GlRenderer>> renderers;
  bool ok = false;
  std::string error;
  Gl() {
    engine::gl::WindowOptions o;
    o.width = kWidth;
    o.height = kHeight;
    o.visible = false;
    o.vsync = false;
    ok = window.Open(o, &error);
  }
  engine::gl::GlRenderer* Renderer(int samples) {
    auto& r = renderers[samples];
    if (!r) {
      r = std::make_unique<engine::gl::GlRenderer>();
      std::string why;
      if (!r->Init(samples, &why)) {
        error = why;
        r.reset();
        return nullptr;
      }
    }
    return r.get();
  }
};

Gl& TheGl() {
  static Gl gl;
  return gl;
}

std::unique_ptr<engine::Engine> MakeEngine() {
  auto eng = std::make_unique<engine::Engine>(true);
  eng->SetStore(std::make_unique<engine::MemoryStore>());
  eng->Input().screenWidth = kWidth;
  eng->Input().screenHeight = kHeight;
  return eng;
}

void Measure(benchmark::State& state, engine::Engine& eng, int samples) {
  engine::gl::GlRenderer* renderer = TheGl().Renderer(samples);
  if (!renderer) {
    state.SkipWithError(TheGl().error.c_str());
    return;
  }
  for (int i = 0; i < 30; ++i) {  // settle: first frames, camera, buffers
    eng.Frame(1.0f / 60.0f);
    renderer->Render(eng, kWidth, kHeight, false);
  }
  glFinish();
  double build = 0;
  for (auto _ : state) {
    eng.Frame(1.0f / 60.0f);
    renderer->Render(eng, kWidth, kHeight, false);
    build += renderer->Stats().buildSeconds;
    glFinish();
  }
  const auto& s = renderer->Stats();
  // The renderer's own CPU time for a frame's instance lists, in ms, apart from the driver's.
  state.counters["build_ms"] = state.iterations() ? build * 1e3 / static_cast<double>(state.iterations()) : 0;
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["draw_calls"] = s.drawCalls;
  state.counters["instances"] = s.instances;
  state.counters["triangles"] = static_cast<double>(s.triangles);
  state.counters["ui_quads"] = s.uiQuads;
}

void BM_DefaultWorld(benchmark::State& state) {
  if (!TheGl().ok) {
    state.SkipWithError(TheGl().error.c_str());
    return;
  }
  auto eng = MakeEngine();
  try {
    eng->SetScene(engine::LoadEmbeddedScene("default_world.json"));
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  eng->CurrentScene().Start();
  Measure(state, *eng, static_cast<int>(state.range(0)));
}
// Argument: multisampling (0 none, 4 as the game draws).
BENCHMARK(BM_DefaultWorld)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();


// The 32 x 32 world from the same start as the default world. Argument: 1 opens every island
// first (stored as bought, so all load shown), 0 leaves them locked.
void BM_BigWorld(benchmark::State& state) {
  if (!TheGl().ok) {
    state.SkipWithError(TheGl().error.c_str());
    return;
  }
  auto eng = MakeEngine();
  eng->SetLogSink([](std::string_view) {});
  eng->SetScene(engine::LoadSceneFile(bench_support::GridWorldFile(32)));
  if (state.range(0) != 0) {
    std::vector<host::ObjectId> islands;
    eng->CurrentScene().ForEach([&](host::SceneObject& o) {
      if (!o.IsTemplate() && o.GetComponent<game::Island>()) islands.push_back(o.Id());
    });
    for (host::ObjectId id : islands) eng->Store().WriteInt(game::saved_keys::IslandKey(id), 1);
  }
  eng->CurrentScene().Start();
  Measure(state, *eng, 4);
}
BENCHMARK(BM_BigWorld)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A square field of n pieces (boxes) on ground, seen from a digger's camera height.
void BM_PieceField(benchmark::State& state) {
  if (!TheGl().ok) {
    state.SkipWithError(TheGl().error.c_str());
    return;
  }
  const int n = static_cast<int>(state.range(0));
  auto eng = MakeEngine();
  auto scene = std::make_unique<engine::Scene>();
  auto& cam = scene->CreateObject("Camera");
  cam.SetPosition({0, 14, -18});
  cam.SetRotation(host::Quat::Euler(40, 0, 0));
  scene->AddComponent<engine::render::Camera>(cam);
  auto& ground = scene->CreateObject("Ground");
  ground.SetLocalScale({200, 1, 200});
  auto& gr = scene->AddComponent<engine::render::MeshRenderer>(ground);
  gr.mesh = "plane";
  gr.material = "ground";
  gr.color = {0.4f, 0.75f, 0.35f, 1};
  auto& field = scene->CreateObject("Pieces");
  int side = 1;
  while (side * side < n) ++side;
  for (int i = 0; i < n; ++i) {
    auto& p = scene->CreateObject("Piece", &field);
    p.SetPosition({static_cast<float>(i % side) * 0.5f - side * 0.25f, 0.2f,
                   static_cast<float>(i / side) * 0.5f - side * 0.25f});
    p.SetLocalScale({0.45f, 0.4f, 0.45f});
    auto& r = scene->AddComponent<engine::render::MeshRenderer>(p);
    r.material = "ground";
    r.color = {0.75f, 0.55f, 0.35f, 1};
  }
  eng->SetScene(std::move(scene));
  eng->CurrentScene().Start();
  Measure(state, *eng, 4);
}
BENCHMARK(BM_PieceField)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
