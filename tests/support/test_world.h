#pragma once
// A fresh engine with an empty scene for unit tests: the standard subsystems, an in-memory
// store, recording analytics and log, random seed 1, a 1280x720 screen.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/memory_store.h"
#include "engine/core/recording_analytics.h"
#include "engine/core/scene.h"
#include "host/host.h"

using MemoryStore = engine::MemoryStore;
using RecordingAnalytics = engine::RecordingAnalytics;

struct TestWorld {
  TestWorld();
  ~TestWorld();
  TestWorld(const TestWorld&) = delete;
  TestWorld& operator=(const TestWorld&) = delete;

  engine::Engine& engine() { return *engine_; }
  engine::Scene& scene() { return engine_->CurrentScene(); }

  host::SceneObject& Create(std::string name, host::SceneObject* parent = nullptr, bool isTemplate = false);

  // Adds a registered component (code defaults; OnCreate at once once the scene started).
  template <class T>
  T& Add(host::SceneObject& o) {
    return scene().AddComponent<T>(o);
  }

  // A registered field by its scene name; throws (failing the test) when the type has no
  // field of that name and type.
  template <class T>
  T& Field(host::Component& c, std::string_view name) {
    T* p = host::FieldPtr<T>(c, name);
    if (!p)
      throw std::logic_error(std::string(c.TypeName()) + " has no field '" + std::string(name) +
                             "' of the asked type");
    return *p;
  }

  void Start();                                         // scene().Start()
  void Step(float dt = 1.0f / 60.0f, int frames = 1);  // engine().Frame(dt) repeatedly

  const std::vector<std::string>& LogLines() const { return log_; }
  MemoryStore& Store() { return *store_; }
  RecordingAnalytics& Analytics() { return *analytics_; }

 private:
  std::unique_ptr<engine::Engine> engine_;
  MemoryStore* store_ = nullptr;
  RecordingAnalytics* analytics_ = nullptr;
  std::vector<std::string> log_;
};
