// A pile of 1,000 separate bodies dropped at one point, the worst crowd a scene can make
// without breaking a rule: every body overlaps every other, so Bullet keeps about 500,000
// pairs, each with its contact manifold. Measured through the engine and with Bullet on its
// own stepping the same spheres, for 60 frames of 1/60 s: the time, and the heap in use at
// the end beyond what was in use before the pile was built (counter "heapMB"), so the two
// show whether the engine keeps anything per pair beyond what the physics itself needs.
// "peakRSSMB" is the process's peak resident memory so far: run one benchmark at a time for
// it to be that benchmark's own.
//
//   build/bench_pile --benchmark_filter=Engine; build/bench_pile --benchmark_filter=BulletAlone
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <malloc.h>
#include <sys/resource.h>

#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_components.h"
#include "host/host.h"

namespace {

constexpr int kBodies = 1000;
constexpr int kFrames = 60;
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kStep = 0.02f;
constexpr float kRadius = 0.2f;

double PeakResidentMB() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd);
}

void BM_PileThroughTheEngine(benchmark::State& state) {
  double heap = 0;
  for (auto _ : state) {
    const double before = HeapInUse();
    engine::Engine eng(true);
    eng.SetLogSink([](std::string_view) {});
    eng.SetScene(std::make_unique<engine::Scene>());
    engine::Scene& scene = eng.CurrentScene();
    host::SceneObject& ground = scene.CreateObject("Ground");
    ground.SetPosition({0, -1, 0});
    scene.AddComponent<engine::BoxCollider>(ground).size = {100, 1, 100};
    for (int i = 0; i < kBodies; ++i) {
      host::SceneObject& o = scene.CreateObject("Stone");
      scene.AddComponent<engine::SphereCollider>(o).radius = kRadius;
      scene.AddComponent<engine::RigidBody>(o);
    }
    scene.Start();
    for (int f = 0; f < kFrames; ++f) eng.Frame(kFrame);
    heap = HeapInUse() - before;
  }
  state.counters["heapMB"] = heap / 1e6;
  state.counters["peakRSSMB"] = PeakResidentMB();
}
BENCHMARK(BM_PileThroughTheEngine)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PileBulletAlone(benchmark::State& state) {
  double heap = 0;
  for (auto _ : state) {
    const double before = HeapInUse();
    {
      btDefaultCollisionConfiguration config;
      btCollisionDispatcher dispatcher(&config);
      btDbvtBroadphase broadphase;
      btSequentialImpulseConstraintSolver solver;
      btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
      world.setGravity(btVector3(0, -9.81f, 0));
      btBoxShape groundShape(btVector3(50, 0.5f, 50));
      btCollisionObject groundObject;
      groundObject.setCollisionShape(&groundShape);
      groundObject.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -1, 0)));
      world.addCollisionObject(&groundObject);
      std::vector<std::unique_ptr<btSphereShape>> shapes;
      std::vector<std::unique_ptr<btRigidBody>> bodies;
      for (int i = 0; i < kBodies; ++i) {
        shapes.push_back(std::make_unique<btSphereShape>(kRadius));
        btVector3 inertia;
        shapes.back()->calculateLocalInertia(1.0f, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, shapes.back().get(), inertia);
        bodies.push_back(std::make_unique<btRigidBody>(info));
        world.addRigidBody(bodies.back().get());
      }
      // The engine's 60 frames of 1/60 s are 50 fixed steps of 0.02 s.
      for (int s = 0; s < kFrames * kFrame / kStep; ++s) world.stepSimulation(kStep, 0, kStep);
      heap = HeapInUse() - before;
      for (auto& b : bodies) world.removeRigidBody(b.get());
      world.removeCollisionObject(&groundObject);
    }
  }
  state.counters["heapMB"] = heap / 1e6;
  state.counters["peakRSSMB"] = PeakResidentMB();
}
BENCHMARK(BM_PileBulletAlone)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
