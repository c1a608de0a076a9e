// The engine host: scene list, subsystems and the frame loop.
#include "engine/core/engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "engine/core/memory_store.h"
#include "engine/core/recording_analytics.h"

namespace engine {

namespace {

struct StandardSubsystem {
  int order;
  std::string name;
  SubsystemFactory factory;
};

std::vector<StandardSubsystem>& StandardSubsystems() {
  static std::vector<StandardSubsystem> list;
  return list;
}

Engine* g_current = nullptr;

// Physics steps are taken while the accumulated time covers a step, up to float rounding
// (fifty frames of 0.02 s make fifty steps, not forty-nine).
constexpr float kStepTolerance = 1e-6f;
// One frame simulates at most this much physics time; what a stalled frame covers beyond it
// is dropped, so a slow phone does not fall further behind with every frame.
constexpr float kMaxPhysicsTimePerFrame = 0.25f;

// Keeps the scene's removal hold balanced and the frame flag right when a hook throws.
struct FrameScope {
  Scene& scene;
  bool& inFrame;
  FrameScope(Scene& s, bool& f) : scene(s), inFrame(f) {
    inFrame = true;
    scene.BeginFrame();
  }
  ~FrameScope() {
    scene.EndFrame();
    inFrame = false;
  }
};

}  // namespace

bool RegisterStandardSubsystem(int order, const char* name, SubsystemFactory factory) {
  auto& list = StandardSubsystems();
  const std::string n = name ? name : "";
  for (const auto& s : list)
    if (s.name == n) return false;
  list.push_back(StandardSubsystem{order, n, factory});
  return true;
}

Engine::Engine(bool standardSubsystems) {
  previous_ = g_current;
  g_current = this;
  store_ = std::make_unique<MemoryStore>();
  analytics_ = std::make_unique<NullAnalytics>();
  scene_ = std::make_unique<Scene>();
  scene_->name = "empty";
  if (standardSubsystems) {
    std::vector<StandardSubsystem> list = StandardSubsystems();
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
    for (const auto& s : list)
      if (s.factory) AddSubsystem(s.factory());
  }
}

Engine::~Engine() {
  UnloadScene();
  subsystems_.clear();
  if (g_current == this) {
    g_current = previous_;
  } else {
    for (Engine* e = g_current; e; e = e->previous_)
      if (e->previous_ == this) {
        e->previous_ = previous_;
        break;
      }
  }
}

Engine& Engine::Current() {
  if (!g_current) {
    std::fprintf(stderr, "no engine is running: host services need an engine::Engine\n");
    std::abort();
  }
  return *g_current;
}

bool Engine::HasCurrent() { return g_current != nullptr; }

void Engine::AddSubsystem(std::unique_ptr<Subsystem> subsystem) {
  if (!subsystem) return;
  Subsystem* s = subsystem.get();
  subsystems_.push_back(std::move(subsystem));
  if (scene_) {
    scene_->AddObserver(s);
    s->Attach(*scene_);
  }
}

int Engine::AddSceneSource(SceneFactory factory) {
  sources_.push_back(std::move(factory));
  return static_cast<int>(sources_.size()) - 1;
}

void Engine::AttachScene() {
  for (auto& s : subsystems_) {
    scene_->AddObserver(s.get());
    s->Attach(*scene_);
  }
}

void Engine::UnloadScene() {
  if (!scene_) return;
  scene_->Teardown();
  for (auto it = subsystems_.rbegin(); it != subsystems_.rend(); ++it) {
    (*it)->Detach(*scene_);
    scene_->RemoveObserver(it->get());
  }
  scene_.reset();
}

void Engine::LoadScene(int index) {
  if (index < 0 || index >= static_cast<int>(sources_.size()) || !sources_[static_cast<size_t>(index)])
    throw std::out_of_range("scene index " + std::to_string(index) + " is not in the scene list (" +
                            std::to_string(sources_.size()) + " scenes)");
  if (inFrame_) {
    pendingLoad_ = index;
    return;
  }
  // Build first: a scene that fails to build leaves the current one running.
  std::unique_ptr<Scene> fresh = sources_[static_cast<size_t>(index)]();
  if (!fresh) throw std::runtime_error("scene " + std::to_string(index) + " could not be built");
  UnloadScene();
  scene_ = std::move(fresh);
  currentIndex_ = index;
  now_ = 0;
  physicsAccumulator_ = 0;
  AttachScene();
  scene_->Start();
}

void Engine::RequestLoad(int index) {
  if (index < 0 || index >= static_cast<int>(sources_.size())) {
    std::fprintf(stderr, "scene index %d is not in the scene list (%zu scenes); nothing loaded\n", index,
                 sources_.size());
    return;
  }
  if (inFrame_) pendingLoad_ = index;
  else LoadScene(index);
}

void Engine::SetScene(std::unique_ptr<Scene> scene) {
  if (inFrame_) {
    // Tearing the scene down under a running hook would pull it from under that hook.
    pendingScene_ = std::move(scene);
    hasPendingScene_ = true;
    return;
  }
  UnloadScene();
  scene_ = scene ? std::move(scene) : std::make_unique<Scene>();
  currentIndex_ = -1;
  now_ = 0;
  physicsAccumulator_ = 0;
  AttachScene();
}

Scene& Engine::CurrentScene() { return *scene_; }

void Engine::LatchInput() {
  frameInput_.pointerDown = input_.pointerDown;
  frameInput_.wentDown = input_.wentDown;
  frameInput_.wentUp = input_.wentUp;
  frameInput_.pointerPosition = input_.pointerPosition;
  frameInput_.screenWidth = input_.screenWidth;
  frameInput_.screenHeight = input_.screenHeight;
  frameInput_.pressTaken = input_.pressTaken;
  // Axes are copied value by value: the same names every frame cost no allocation.
  for (const auto& [name, value] : input_.axes) frameInput_.SetAxis(name, value);
  if (frameInput_.axes.size() != input_.axes.size())
    std::erase_if(frameInput_.axes, [&](const auto& kv) { return input_.axes.find(kv.first) == input_.axes.end(); });
  input_.wentDown = false;
  input_.wentUp = false;
}

void Engine::Frame(float unscaledDelta) {
  // A negative or non-finite frame time would run time backwards or step physics forever.
  if (!std::isfinite(unscaledDelta) || unscaledDelta < 0) unscaledDelta = 0;
  unscaledDelta_ = unscaledDelta;
  delta_ = unscaledDelta * timeScale_;
  now_ += delta_;
  ++frameCount_;
  LatchInput();
  {
    Scene& scene = *scene_;
    FrameScope scope(scene, inFrame_);
    // First frames before the physics: a component never hears of a zone before its own
    // first-frame hook, however long the first frame of a launch or a reload lasts.
    scene.RunFirstFrames();
    physicsAccumulator_ = std::min(physicsAccumulator_ + delta_, kMaxPhysicsTimePerFrame);
    // Inside the physics steps the frame's delta time is the step, as it is for the forces.
    const float frameDelta = delta_;
    delta_ = kFixedStep;
    int steps = 0;
    while (physicsAccumulator_ >= kFixedStep - kStepTolerance) {
      physicsAccumulator_ -= kFixedStep;
      ++steps;
      scene.RunPhysicsStepHooks();
      for (auto& s : subsystems_) s->PhysicsStep(scene, kFixedStep);
    }
    if (steps == 0 && frameDelta > 0)
      for (auto& s : subsystems_) s->ZonesWithoutStep(scene);
    delta_ = frameDelta;
    if (physicsAccumulator_ < 0) physicsAccumulator_ = 0;
    scene.RunFrameHooks();
    for (auto& s : subsystems_) s->AfterFrameHooks(scene, delta_);
    scene.RemoveDueObjects(now_);
  }
  if (hasPendingScene_) {
    hasPendingScene_ = false;
    pendingLoad_ = -1;
    reloadRequested_ = false;
    SetScene(std::move(pendingScene_));
  } else if (pendingLoad_ >= 0) {
    const int index = pendingLoad_;
    pendingLoad_ = -1;
    reloadRequested_ = false;
    LoadScene(index);
  } else if (reloadRequested_) {
    reloadRequested_ = false;
    if (currentIndex_ >= 0) LoadScene(currentIndex_);
    else std::fprintf(stderr, "the current scene was not loaded from the scene list and cannot be reloaded\n");
  }
}

void Engine::SetStore(std::unique_ptr<host::KeyValueStore> store) {
  store_ = store ? std::move(store) : std::make_unique<MemoryStore>();
}

host::KeyValueStore& Engine::Store() { return *store_; }

void Engine::SetAnalytics(std::unique_ptr<host::AnalyticsSink> sink) {
  analytics_ = sink ? std::move(sink) : std::make_unique<NullAnalytics>();
}

host::AnalyticsSink& Engine::Analytics() { return *analytics_; }

void Engine::WriteLog(std::string_view line) {
  if (logSink_) logSink_(line);
  else std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace engine
