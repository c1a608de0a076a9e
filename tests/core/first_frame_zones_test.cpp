// A component's first-frame hook comes before any zone event it receives, however long the
// first frame of a launch or a reload lasts: the frame's first-frame hooks run before its
// physics steps, and the zone dispatch never reaches a component still waiting for its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/physics/physics_components.h"
#include "tests/core/core_components.h"
#include "tests/support/test_world.h"

namespace coretest {
namespace {

using coretest::CoreProbe;
using coretest::Events;

// A trigger zone and a digger with a kinematic body standing inside it from the start, each
// with a probe that records its hooks.
std::unique_ptr<engine::Scene> DiggerInsideAZone() {
  auto s = std::make_unique<engine::Scene>();
  s->name = "inside";
  host::SceneObject& zone = s->CreateObject("Zone");
  s->AddComponent<engine::BoxCollider>(zone).isTrigger = true;
  s->AddComponent<CoreProbe>(zone).label = "zone";
  host::SceneObject& digger = s->CreateObject("Digger");
  s->AddComponent<engine::BoxCollider>(digger).size = host::Vec3(0.5f, 0.5f, 0.5f);
  auto& body = s->AddComponent<engine::RigidBody>(digger);
  body.isKinematic = true;
  body.useGravity = false;
  s->AddComponent<CoreProbe>(digger).label = "digger";
  return s;
}

ptrdiff_t IndexOf(const std::vector<std::string>& events, const std::string& e) {
  auto it = std::find(events.begin(), events.end(), e);
  return it == events.end() ? -1 : it - events.begin();
}

struct FirstFrameCase {
  const char* name;
  float firstFrame;
  bool afterReload;
};

class FirstFrameBeforeZones : public ::testing::TestWithParam<FirstFrameCase> {};

TEST_P(FirstFrameBeforeZones, EveryProbeStartsBeforeItsFirstZoneEvent) {
  const FirstFrameCase& k = GetParam();
  TestWorld w;
  w.engine().AddSceneSource(DiggerInsideAZone);
  w.engine().LoadScene(0);
  if (k.afterReload) {
    w.Step(1.0f / 60, 10);
    host::scene::ReloadCurrent();
    w.Step(1.0f / 60);  // the reload happens at the end of this frame
  }
  Events().clear();
  w.Step(k.firstFrame);
  w.Step(1.0f / 60, 3);  // at 1/60 s the first frame may take no physics step at all

  const std::vector<std::string>& e = Events();
  for (const char* who : {"digger", "zone"}) {
    const ptrdiff_t start = IndexOf(e, std::string(who) + ".FirstFrame");
    const ptrdiff_t enter = IndexOf(e, std::string(who) + ".ZoneEnter");
    ASSERT_GE(start, 0) << who << ": " << ::testing::PrintToString(e);
    ASSERT_GE(enter, 0) << who << " never entered: " << ::testing::PrintToString(e);
    EXPECT_LT(start, enter) << who << ": " << ::testing::PrintToString(e);
    EXPECT_EQ(std::count(e.begin(), e.end(), std::string(who) + ".ZoneEnter"), 1);
  }
  // Both first frames come before the first physics step of the frame they start in.
  const ptrdiff_t physics = IndexOf(e, "digger.Physics");
  ASSERT_GE(physics, 0);
  EXPECT_LT(IndexOf(e, "zone.FirstFrame"), physics);
}

INSTANTIATE_TEST_SUITE_P(
    FrameTimes, FirstFrameBeforeZones,
    ::testing::Values(FirstFrameCase{"SixtiethAtLaunch", 1.0f / 60, false}, FirstFrameCase{"OneStepAtLaunch", 0.02f, false},
                      FirstFrameCase{"ThirtiethAtLaunch", 1.0f / 30, false}, FirstFrameCase{"TenthAtLaunch", 0.1f, false},
                      FirstFrameCase{"VeryLongAtLaunch", 30.0f, false},
                      FirstFrameCase{"SixtiethAfterReload", 1.0f / 60, true},
                      FirstFrameCase{"OneStepAfterReload", 0.02f, true},
                      FirstFrameCase{"ThirtiethAfterReload", 1.0f / 30, true},
                      FirstFrameCase{"TenthAfterReload", 0.1f, true}, FirstFrameCase{"VeryLongAfterReload", 30.0f, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A digger switched on by a physics-step hook is live from that step on, but its first frame
// would only come in the next frame: a zone event of a later step in the same frame starts it
// there and then, so the event is neither early nor lost.
TEST(FirstFrameBeforeZones, AComponentSwitchedOnDuringTheStepsIsStartedBeforeItsEvent) {
  TestWorld w;
  w.engine().SetScene(DiggerInsideAZone());
  host::SceneObject* digger = w.scene().Find("Digger");
  digger->SetActive(false);
  CoreProbe& zone = *w.scene().Find("Zone")->GetComponent<CoreProbe>();
  zone.onPhysics = [digger](CoreProbe&) { digger->SetActive(true); };
  w.Start();
  w.Step(1.0f / 60);  // the zone's first frame
  Events().clear();
  w.Step(0.1f);       // five steps: the first switches the digger on, a later one sees it enter

  const std::vector<std::string>& e = Events();
  const ptrdiff_t start = IndexOf(e, "digger.FirstFrame");
  const ptrdiff_t enter = IndexOf(e, "digger.ZoneEnter");
  ASSERT_GE(enter, 0) << ::testing::PrintToString(e);
  ASSERT_GE(start, 0) << ::testing::PrintToString(e);
  EXPECT_LT(start, enter) << ::testing::PrintToString(e);
  EXPECT_EQ(std::count(e.begin(), e.end(), "digger.FirstFrame"), 1);
  w.Step(1.0f / 60, 2);
  EXPECT_EQ(std::count(Events().begin(), Events().end(), "digger.FirstFrame"), 1) << "started once only";
}

}  // namespace
}  // namespace coretest
