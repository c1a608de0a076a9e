/*
 * Builds the engine a test runs in and drives it frame by frame. The constructor hands the store
 * and analytics over to the engine but keeps plain pointers to them, so tests can inspect both
 * while the engine lives. Scenes are filled first, then started, then stepped.
 */
#include "tests/support/test_world.h"

TestWorld::TestWorld() : engine_(std::make_unique<engine::Engine>(true)) {
  auto store = std::make_unique<MemoryStore>();
  store_ = store.get();
  engine_->SetStore(std::move(store));
  auto analytics = std::make_unique<RecordingAnalytics>();
  analytics_ = analytics.get();
  engine_->SetAnalytics(std::move(analytics));
  engine_->SetLogSink([this](std::string_view line) { log_.emplace_back(line); });
  host::random::Seed(1);
  engine_->Input().screenWidth = 1280;
  engine_->Input().screenHeight = 720;
  auto scene = std::make_unique<engine::Scene>();
  scene->name = "test";
  engine_->SetScene(std::move(scene));
}

TestWorld::~TestWorld() = default;

host::SceneObject& TestWorld::Create(std::string name, host::SceneObject* parent, bool isTemplate) {
  return scene().CreateObject(name, parent, isTemplate);
}

void TestWorld::Start() { scene().Start(); }

void TestWorld::Step(float dt, int frames) {
  for (int i = 0; i < frames; ++i) engine().Frame(dt);
}
