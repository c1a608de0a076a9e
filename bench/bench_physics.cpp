// Cost of a physics frame: 1,000 dynamic bodies bouncing on a field of static piece
// colliders, with one 20-slot sphere query per frame, through the engine (scene, physics
// world, zone tracking with a trigger zone the bodies bounce through, pose write-back)
// beside Bullet stepping the same bodies on its own, set up as the engine sets it up: the
// same collision groups and masks (static colliders never pair with each other), pool
// sizes, no forced bounds updates of still objects, and the static tree rebuilt balanced
// once the pieces are in.
// Each benchmark takes the number of static pieces as its argument: 0 (one ground box),
// 2,000 (the pieces under the bodies) or 50,000 (a whole field around them); the last two
// have the same contacts, so they show what the idle static colliders cost per frame.
//
// Every frame is exactly one 0.02 s physics step; with a second argument of 1 only the frames
// between steps are timed (a frame too short for a step brings the zones up to date without
// one, as at 60 frames a second one frame in six does), each after an untimed frame with a
// step. A body that has fallen to the pieces is
// sent up again, so all 1,000 stay awake and in contact. The counter "allocs" is the number
// of heap allocations (operator new and Bullet's allocator) per frame once warmed up; an
// engine frame that allocates fails the benchmark.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "bench/support/alloc_counter.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_components.h"
#include "engine/physics/physics_internal.h"
#include "engine/physics/physics_world.h"
#include "host/host.h"

namespace {

constexpr int kBodies = 1000;
constexpr int kFieldX = 250;  // 250 x 200 = 50,000 pieces, one unit apart
constexpr float kStep = 0.02f;
constexpr float kPieceSize = 0.9f;
constexpr float kBodyRadius = 0.2f;
constexpr float kRelaunchBelow = kPieceSize * 0.5f + kBodyRadius + 0.05f;

// Bodies sit over the middle of the field, one per piece, in a 40 x 25 block.
btVector3 BodyStart(int i) {
  return btVector3(static_cast<float>(i % 40) + 100.0f, 1.0f + static_cast<float>(i % 7) * 0.5f,
                   static_cast<float>(i / 40) + 80.0f);
}
// The 250 x 200 field, with the 2,000 pieces under and around the bodies first: a run with
// 2,000 pieces has the same contacts as one with 50,000, only fewer static colliders.
const std::vector<btVector3>& PiecePositions() {
  static const std::vector<btVector3> positions = [] {
    std::vector<btVector3> near, far;
    for (int z = 0; z < 200; ++z)
      for (int x = 0; x < kFieldX; ++x) {
        const bool under = x >= 95 && x < 145 && z >= 75 && z < 115;
        (under ? near : far).emplace_back(static_cast<float>(x), 0.0f, static_cast<float>(z));
      }
    near.insert(near.end(), far.begin(), far.end());
    return near;
  }();
  return positions;
}
btVector3 PieceAt(int i) { return PiecePositions()[static_cast<size_t>(i)]; }

void InstallBulletCounter() { btAlignedAllocSetCustom(&alloc_count::CountedAlloc, &alloc_count::CountedFree); }

// ------------------------------------------------------------------ through the engine

void BM_EngineFrame(benchmark::State& state) {
  InstallBulletCounter();
  const int pieces = static_cast<int>(state.range(0));
  const bool betweenSteps = state.range(1) != 0;
  engine::Engine eng(true);
  eng.SetLogSink([](std::string_view) {});
  eng.SetScene(std::make_unique<engine::Scene>());
  engine::Scene& scene = eng.CurrentScene();
  for (int i = 0; i < pieces; ++i) {
    host::SceneObject& o = scene.CreateObject("Piece");
    o.SetTag("Piece");
    const btVector3 p = PieceAt(i);
    o.SetPosition({p.x(), p.y(), p.z()});
    scene.AddComponent<engine::BoxCollider>(o).size = {kPieceSize, kPieceSize, kPieceSize};
  }
  if (pieces == 0) {  // something to land on
    host::SceneObject& g = scene.CreateObject("Ground");
    g.SetPosition({125, 0, 100});
    scene.AddComponent<engine::BoxCollider>(g).size = {250, kPieceSize, 200};
  }
  // A trigger zone over a quarter of the bodies, which bounce in and out of it.
  host::SceneObject& zone = scene.CreateObject("Market");
  zone.SetPosition({110, 1.2f, 87});
  scene.AddComponent<engine::BoxCollider>(zone).size = {20, 0.6f, 12};
  zone.GetComponent<engine::BoxCollider>()->isTrigger = true;
  std::vector<engine::RigidBody*> bodies;
  for (int i = 0; i < kBodies; ++i) {
    host::SceneObject& o = scene.CreateObject("Stone");
    const btVector3 p = BodyStart(i);
    o.SetPosition({p.x(), p.y(), p.z()});
    scene.AddComponent<engine::SphereCollider>(o).radius = kBodyRadius;
    auto& b = scene.AddComponent<engine::RigidBody>(o);
    b.mass = 0.5f;
    bodies.push_back(&b);
  }
  if (!scene.Started()) scene.Start();

  std::array<host::Collider*, 20> slots{};
  int frame = 0;
  int found = 0;
  constexpr float kShort = 0.001f;  // too short for a step
  auto oneFrame = [&](bool timed) {
    for (engine::RigidBody* b : bodies)
      if (b->Object().Position().y < kRelaunchBelow && b->Velocity().y <= 0.0f) b->SetVelocity({0, 4, 0});
    if (betweenSteps) {
      if (timed) state.PauseTiming();
      eng.Frame(kStep - kShort);  // with the short frame's leftover, exactly one step
      if (timed) state.ResumeTiming();
      eng.Frame(kShort);
    } else {
      eng.Frame(kStep);
    }
    const float x = 100.0f + static_cast<float>(frame % 40);
    found += host::physics::OverlapSphere({x, 0, 90}, 2.0f, slots.data(), static_cast<int>(slots.size()));
    ++frame;
  };
  for (int i = 0; i < 200; ++i) oneFrame(false);  // settle and warm up every buffer
  const uint64_t allocsBefore = alloc_count::AllocationsSoFar();
  int frames = 0;
  for (auto _ : state) {
    oneFrame(true);
    ++frames;
  }
  const uint64_t allocs = alloc_count::AllocationsSoFar() - allocsBefore;
  if (allocs > 0) state.SkipWithError("steady physics frames allocated from the heap");
  int awake = 0;
  for (engine::RigidBody* b : bodies) awake += b->IsAwake() ? 1 : 0;
  state.counters["allocs"] = static_cast<double>(allocs) / std::max(1, frames);
  state.counters["awake"] = awake;
  state.counters["hits/query"] = static_cast<double>(found) / std::max(1, frame);
}
BENCHMARK(BM_EngineFrame)
    ->Args({0, 0})
    ->Args({2000, 0})
    ->Args({50000, 0})
    ->Args({2000, 1})
    ->Args({50000, 1})
    ->Unit(benchmark::kMicrosecond);

// ------------------------------------------------------------------ Bullet on its own

struct RawWorld {
  btDefaultCollisionConfiguration config{engine::PoolSizes()};
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  btBoxShape pieceShape{btVector3(kPieceSize * 0.5f, kPieceSize * 0.5f, kPieceSize * 0.5f)};
  btBoxShape groundShape{btVector3(125, kPieceSize * 0.5f, 100)};
  btSphereShape bodyShape{kBodyRadius};
  std::vector<std::unique_ptr<btCollisionObject>> statics;
  std::vector<std::unique_ptr<btRigidBody>> bodies;

  ~RawWorld() {
    for (auto& b : bodies) world.removeRigidBody(b.get());
    for (auto& s : statics) world.removeCollisionObject(s.get());
  }
};

void BM_BulletAlone(benchmark::State& state) {
  InstallBulletCounter();
  const int pieces = static_cast<int>(state.range(0));
  using namespace engine::physics_internal;
  auto raw = std::make_unique<RawWorld>();
  raw->world.setGravity(btVector3(0, -9.81f, 0));
  raw->world.setForceUpdateAllAabbs(false);
  raw->broadphase.m_fupdates = 0;
  auto addStatic = [&](btCollisionShape* shape, const btVector3& at) {
    auto o = std::make_unique<btCollisionObject>();
    o->setCollisionShape(shape);
    o->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
    o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    // Asleep, so Bullet's bounds update passes still objects by, as the engine's does.
    o->setActivationState(ISLAND_SLEEPING);
    raw->world.addCollisionObject(o.get(), kGroupStatic, MaskFor(kGroupStatic));
    raw->statics.push_back(std::move(o));
  };
  for (int i = 0; i < pieces; ++i) addStatic(&raw->pieceShape, PieceAt(i));
  if (pieces == 0) addStatic(&raw->groundShape, btVector3(125, 0, 100));
  btVector3 inertia;
  raw->bodyShape.calculateLocalInertia(0.5f, inertia);
  for (int i = 0; i < kBodies; ++i) {
    btRigidBody::btRigidBodyConstructionInfo info(0.5f, nullptr, &raw->bodyShape, inertia);
    info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), BodyStart(i));
    auto b = std::make_unique<btRigidBody>(info);
    raw->world.addRigidBody(b.get(), kGroupDynamic, MaskFor(kGroupDynamic));
    raw->bodies.push_back(std::move(b));
  }
  // The static pieces move to Bullet's tree of still objects within two steps; then the
  // tree is rebuilt balanced, as the engine does after loading many.
  raw->world.stepSimulation(kStep, 0, kStep);
  raw->world.stepSimulation(kStep, 0, kStep);
  raw->broadphase.m_sets[1].optimizeTopDown(8);
  auto oneFrame = [&] {
    for (auto& b : raw->bodies)
      if (b->getWorldTransform().getOrigin().y() < kRelaunchBelow && b->getLinearVelocity().y() <= 0) {
        b->setLinearVelocity(btVector3(0, 4, 0));
        b->activate(true);
      }
    raw->world.stepSimulation(kStep, 0, kStep);
  };
  for (int i = 0; i < 200; ++i) oneFrame();
  const uint64_t allocsBefore = alloc_count::AllocationsSoFar();
  int frames = 0;
  for (auto _ : state) {
    oneFrame();
    ++frames;
  }
  const uint64_t allocs = alloc_count::AllocationsSoFar() - allocsBefore;
  int awake = 0;
  for (auto& b : raw->bodies) awake += b->isActive() ? 1 : 0;
  state.counters["allocs"] = static_cast<double>(allocs) / std::max(1, frames);
  state.counters["awake"] = awake;
}
BENCHMARK(BM_BulletAlone)->Arg(0)->Arg(2000)->Arg(50000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
