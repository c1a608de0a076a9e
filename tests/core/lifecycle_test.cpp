// Order and conditions of the lifecycle hooks.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "tests/core/core_components.h"
#include "tests/support/test_world.h"

using coretest::CoreProbe;
using coretest::Events;
using coretest::Of;
using host::Ref;
using host::SceneObject;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override { Events().clear(); }

  CoreProbe& Probe(SceneObject& o, const std::string& label) {
    auto& p = w.Add<CoreProbe>(o);
    p.label = label;
    return p;
  }
  SceneObject& Object(const std::string& name, SceneObject* parent = nullptr) { return w.Create(name, parent); }
  // Steps one frame and marks it in the event list.
  void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      Events().push_back("|");
      w.Step();
    }
  }
  // Events after the last frame mark.
  std::vector<std::string> LastFrame() const {
    auto it = std::find(Events().rbegin(), Events().rend(), "|");
    return std::vector<std::string>(it.base(), Events().end());
  }

  TestWorld w;
};

TEST_F(Lifecycle, EveryCreateAtStartRunsBeforeAnyFirstFrame) {
  SceneObject& a = Object("a");
  SceneObject& b = Object("b", &a);
  SceneObject& c = Object("c");
  SceneObject& d = Object("d", &c);
  Probe(a, "a");
  Probe(b, "b");
  Probe(c, "c");
  Probe(d, "d");
  c.SetActive(false);

  w.Start();
  // OnCreate runs once for every object present, active or not, in scene order.
  EXPECT_THAT(Events(), ElementsAre("a.Create", "b.Create", "c.Create", "d.Create"));

  Frame();
  EXPECT_THAT(LastFrame(), ElementsAre("a.FirstFrame", "b.FirstFrame", "a.Frame", "b.Frame"));

  c.SetActive(true);
  Frame();
  EXPECT_THAT(Of("FirstFrame"), ElementsAre("a", "b", "c", "d"));
  EXPECT_THAT(Of("Create"), ElementsAre("a", "b", "c", "d"));  // never again
}

TEST_F(Lifecycle, CreateDuringStartStillPrecedesEveryFirstFrame) {
  SceneObject& tpl = w.Create("T", nullptr, true);
  Probe(tpl, "t");
  SceneObject& a = Object("a");
  Probe(a, "a").onCreate = [&](CoreProbe&) { host::scene::Instantiate(tpl, {}, {}); };
  Probe(Object("b"), "b");
  w.Start();
  EXPECT_THAT(Events(), ElementsAre("a.Create", "t.Create", "b.Create"));
  Frame();
  EXPECT_THAT(Of("FirstFrame"), UnorderedElementsAre("a", "t", "b"));
}

TEST_F(Lifecycle, TemplatesGetNoHooks) {
  SceneObject& tpl = w.Create("T", nullptr, true);
  SceneObject& child = w.Create("Child", &tpl);
  Probe(tpl, "t");
  Probe(child, "tc");
  w.Start();
  Frame(3);
  EXPECT_THAT(Events(), ElementsAre("|", "|", "|"));
  EXPECT_TRUE(child.IsTemplate());
  EXPECT_FALSE(tpl.ActiveInScene());
}

// Objects made or switched on during a frame start in the next frame's first-frame stage,
// wherever in the frame it happens.
enum class Stage { PhysicsStep, FirstFrame, Frame };
struct MidFrameCase {
  const char* name;
  Stage stage;  // the hook of an earlier component that makes the newcomer
  bool create;  // else it switches on an inactive object
};

class MidFrame : public Lifecycle, public ::testing::WithParamInterface<MidFrameCase> {};

TEST_P(MidFrame, NewcomerStartsInTheNextFrame) {
  const MidFrameCase& k = GetParam();
  SceneObject& tpl = w.Create("T", nullptr, true);
  Probe(tpl, "n");
  SceneObject& sleeper = Object("sleeper");
  Probe(sleeper, "n");
  sleeper.SetActive(false);
  SceneObject& a = Object("a");
  CoreProbe& actor = Probe(a, "a");
  int actedIn = -1, frame = 0;
  auto act = [&](CoreProbe&) {
    if (actedIn >= 0) return;
    actedIn = frame;
    if (k.create) host::scene::Instantiate(tpl, {}, {});
    else sleeper.SetActive(true);
  };
  (k.stage == Stage::PhysicsStep ? actor.onPhysics : k.stage == Stage::FirstFrame ? actor.onFirstFrame : actor.onFrame) =
      act;
  // A second component later in the lists, so the newcomer is not simply last.
  Probe(Object("z"), "z");
  w.Start();
  Events().clear();

  while (actedIn < 0 && frame < 5) {
    ++frame;
    Frame();
  }
  ASSERT_GE(actedIn, 1);
  const auto first = LastFrame();
  EXPECT_EQ(std::count(first.begin(), first.end(), "n.FirstFrame"), 0) << ::testing::PrintToString(first);
  EXPECT_EQ(std::count(first.begin(), first.end(), "n.Frame"), 0);
  EXPECT_EQ(std::count(first.begin(), first.end(), "n.Create"), k.create ? 1 : 0);

  Frame();
  const auto second = LastFrame();
  auto ff = std::find(second.begin(), second.end(), "n.FirstFrame");
  auto fr = std::find(second.begin(), second.end(), "n.Frame");
  ASSERT_NE(ff, second.end()) << ::testing::PrintToString(second);
  ASSERT_NE(fr, second.end());
  EXPECT_LT(ff - second.begin(), fr - second.begin());
}

INSTANTIATE_TEST_SUITE_P(Cases, MidFrame,
                         ::testing::Values(MidFrameCase{"CreatedInPhysicsStep", Stage::PhysicsStep, true},
                                           MidFrameCase{"CreatedInFirstFrame", Stage::FirstFrame, true},
                                           MidFrameCase{"CreatedInFrame", Stage::Frame, true},
                                           MidFrameCase{"SwitchedOnInPhysicsStep", Stage::PhysicsStep, false},
                                           MidFrameCase{"SwitchedOnInFirstFrame", Stage::FirstFrame, false},
                                           MidFrameCase{"SwitchedOnInFrame", Stage::Frame, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Lifecycle, InstantiatedCopyIsCreatedAtOnce) {
  SceneObject& tpl = w.Create("T", nullptr, true);
  Probe(tpl, "t");
  w.Start();
  Frame();
  Events().clear();
  SceneObject* copy = host::scene::Instantiate(tpl, {}, {});
  EXPECT_THAT(Events(), ElementsAre("t.Create"));
  EXPECT_FALSE(copy->IsTemplate());
  Frame();
  // Started before the frame's physics, so it takes part in them at once.
  EXPECT_THAT(LastFrame(), ElementsAre("t.FirstFrame", "t.Physics", "t.Frame"));
}

TEST_F(Lifecycle, FirstFrameWaitsUntilTheObjectIsActive) {
  SceneObject& parent = Object("p");
  SceneObject& o = Object("o", &parent);
  Probe(o, "o");
  parent.SetActive(false);
  w.Start();
  Frame(3);
  EXPECT_THAT(Of("FirstFrame"), IsEmpty());
  EXPECT_THAT(Of("Frame"), IsEmpty());

  parent.SetActive(true);
  Frame();
  EXPECT_THAT(Of("FirstFrame"), ElementsAre("o"));
  parent.SetActive(false);
  parent.SetActive(true);
  Frame(2);
  EXPECT_THAT(Of("FirstFrame"), ElementsAre("o"));  // once only
  EXPECT_EQ(Of("Frame").size(), 3u);
}

TEST_F(Lifecycle, SwitchedOffComponentGetsNoHooksAndNoFirstFrameWhileOff) {
  SceneObject& o = Object("o");
  CoreProbe& p = Probe(o, "p");
  p.SetEnabled(false);
  w.Start();
  Frame(3);
  EXPECT_THAT(Events(), ElementsAre("|", "|", "|"));

  p.SetEnabled(true);  // created when first switched on
  EXPECT_THAT(Of("Create"), ElementsAre("p"));
  Frame();
  EXPECT_THAT(LastFrame(), ElementsAre("p.FirstFrame", "p.Physics", "p.Frame"));
}

TEST_F(Lifecycle, FirstFrameThatHasNotRunNeverRunsWhileOff) {
  SceneObject& o = Object("o");
  CoreProbe& a = Probe(o, "a");
  CoreProbe& b = Probe(o, "b");
  // a switches b off in a's own first frame, before b's turn in the same stage.
  a.onFirstFrame = [&](CoreProbe&) { b.SetEnabled(false); };
  w.Start();
  Frame(4);
  EXPECT_THAT(Of("FirstFrame"), ElementsAre("a"));
  EXPECT_THAT(Of("Frame"), ElementsAre("a", "a", "a", "a"));
  EXPECT_THAT(Of("Deactivate"), ElementsAre("b"));  // it was live when switched off

  b.SetEnabled(true);
  Frame();
  EXPECT_THAT(Of("FirstFrame"), ElementsAre("a", "b"));
  EXPECT_THAT(Of("Create"), ElementsAre("a", "b"));
}

TEST_F(Lifecycle, FrameHookCanBePausedAndResumed) {
  CoreProbe& p = Probe(Object("o"), "p");
  p.SetFrameHookWanted(false);  // before the first frame: the first frame still comes
  w.Start();
  Frame(2);
  EXPECT_THAT(Of("FirstFrame"), ElementsAre("p"));
  EXPECT_EQ(p.frames, 0);
  p.SetFrameHookWanted(true);
  Frame(2);
  EXPECT_EQ(p.frames, 2);
  p.onFrame = [](CoreProbe& self) { self.SetFrameHookWanted(false); };
  Frame(3);
  EXPECT_EQ(p.frames, 3);
  // Paused and resumed within one frame: called once per frame, never twice.
  p.onFrame = nullptr;
  p.SetFrameHookWanted(true);
  p.SetFrameHookWanted(false);
  p.SetFrameHookWanted(true);
  Frame(2);
  EXPECT_EQ(p.frames, 5);
  // Switched off and on while paused does not bring the frame hook back.
  p.SetFrameHookWanted(false);
  p.SetEnabled(false);
  p.SetEnabled(true);
  Frame();
  EXPECT_EQ(p.frames, 5);
}

// A frame hook paused in place comes back where it was among the others; one paused the
// plain way comes back after all of them. Switched off and on, a component paused in place
// joins at the end, as one that never paused would.
TEST_F(Lifecycle, AFrameHookPausedInPlaceResumesInItsPlace) {
  CoreProbe& a = Probe(Object("a"), "a");
  CoreProbe& b = Probe(Object("b"), "b");
  CoreProbe& c = Probe(Object("c"), "c");
  // The frame hooks of the last frame, first frames included.
  auto hooks = [this] {
    std::vector<std::string> out;
    for (const std::string& e : LastFrame())
      if (e.size() > 5 && e.compare(e.size() - 5, 5, "Frame") == 0) out.push_back(e);
    return out;
  };
  b.PauseFrameHook();  // before its first frame: it still takes its place after a
  w.Start();
  Frame();
  EXPECT_THAT(hooks(), ElementsAre("a.FirstFrame", "b.FirstFrame", "c.FirstFrame", "a.Frame", "c.Frame"));
  b.ResumeFrameHook();
  Frame();
  EXPECT_THAT(hooks(), ElementsAre("a.Frame", "b.Frame", "c.Frame"));

  // Paused by its own frame hook and resumed between frames.
  b.onFrame = [](CoreProbe& self) { self.PauseFrameHook(); };
  Frame();
  b.onFrame = nullptr;
  Frame();
  EXPECT_THAT(hooks(), ElementsAre("a.Frame", "c.Frame"));
  b.ResumeFrameHook();
  Frame();
  EXPECT_THAT(hooks(), ElementsAre("a.Frame", "b.Frame", "c.Frame"));

  // Resumed by another component's frame hook while the hooks run: from the next frame on.
  b.PauseFrameHook();
  Frame();
  c.onFrame = [&b](CoreProbe&) { b.ResumeFrameHook(); };
  Frame();
  EXPECT_THAT(hooks(), ElementsAre("a.Frame", "c.Frame"));
  c.onFrame = nullptr;
  Frame();
  EXPECT_THAT(hooks(), ElementsAre("a.Frame", "b.Frame", "c.Frame"));

  // The plain pause: back after the others.
  a.SetFrameHookWanted(false);
  Frame();
  a.SetFrameHookWanted(true);
  Frame();
  EXPECT_THAT(hooks(), ElementsAre("b.Frame", "c.Frame", "a.Frame"));

  // Paused in place, then switched off for a frame and on again: at the end.
  b.PauseFrameHook();
  b.SetEnabled(false);
  Frame();
  b.SetEnabled(true);
  b.ResumeFrameHook();
  Frame();
  EXPECT_THAT(hooks(), ElementsAre("c.Frame", "a.Frame", "b.Frame"));
  // Switched off and on again between two frames, it keeps its place.
  c.PauseFrameHook();
  c.SetEnabled(false);
  c.SetEnabled(true);
  Frame();
  c.ResumeFrameHook();
  Frame();
  EXPECT_THAT(hooks(), ElementsAre("c.Frame", "a.Frame", "b.Frame"));
}

using Action = std::function<void(TestWorld&, SceneObject& parent, SceneObject& object, CoreProbe& probe)>;
struct DeactivateCase {
  const char* name;
  Action act;
  int expected;  // OnDeactivate calls after the action and one more frame
};

class Deactivate : public Lifecycle, public ::testing::WithParamInterface<DeactivateCase> {};

TEST_P(Deactivate, CalledWhenALiveComponentStopsBeingLive) {
  SceneObject& parent = Object("parent");
  SceneObject& o = Object("o", &parent);
  CoreProbe& p = Probe(o, "p");
  w.Start();
  Frame();
  GetParam().act(w, parent, o, p);
  Frame();
  EXPECT_EQ(static_cast<int>(Of("Deactivate").size()), GetParam().expected) << ::testing::PrintToString(Events());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Deactivate,
    ::testing::Values(
        DeactivateCase{"ComponentSwitchedOff", [](TestWorld&, SceneObject&, SceneObject&, CoreProbe& p) { p.SetEnabled(false); }, 1},
        DeactivateCase{"ObjectSwitchedOff", [](TestWorld&, SceneObject&, SceneObject& o, CoreProbe&) { o.SetActive(false); }, 1},
        DeactivateCase{"AncestorSwitchedOff", [](TestWorld&, SceneObject& a, SceneObject&, CoreProbe&) { a.SetActive(false); }, 1},
        DeactivateCase{"Destroyed", [](TestWorld&, SceneObject&, SceneObject& o, CoreProbe&) { host::scene::Destroy(o); }, 1},
        DeactivateCase{"AncestorDestroyedAtOnce",
                       [](TestWorld&, SceneObject& a, SceneObject&, CoreProbe&) { host::scene::DestroyImmediate(a); }, 1},
        DeactivateCase{"SceneTornDown",
                       [](TestWorld& w, SceneObject&, SceneObject&, CoreProbe&) { w.engine().SetScene(nullptr); }, 1},
        DeactivateCase{"SwitchedOffThenObjectOffThenDestroyed",
                       [](TestWorld&, SceneObject& a, SceneObject& o, CoreProbe& p) {
                         p.SetEnabled(false);
                         o.SetActive(false);
                         a.SetActive(false);
                         host::scene::DestroyImmediate(a);
                       },
                       1},
        DeactivateCase{"OffAndOnAgain",
                       [](TestWorld&, SceneObject&, SceneObject& o, CoreProbe&) {
                         o.SetActive(false);
                         o.SetActive(true);
                         o.SetActive(false);
                       },
                       2},
        DeactivateCase{"ParentOffWhileObjectAlreadyOff",
                       [](TestWorld&, SceneObject& a, SceneObject& o, CoreProbe&) {
                         o.SetActive(false);
                         a.SetActive(false);
                         o.SetActive(true);  // still hidden by its parent
                       },
                       1},
        DeactivateCase{"ObjectMovedUnderInactiveParent",
                       [](TestWorld& w, SceneObject&, SceneObject& o, CoreProbe&) {
                         SceneObject& hidden = w.Create("hidden");
                         hidden.SetActive(false);
                         o.SetParent(&hidden);
                       },
                       1},
        DeactivateCase{"NothingChanges", [](TestWorld&, SceneObject& a, SceneObject&, CoreProbe&) { a.SetActive(true); }, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Lifecycle, NeverLiveComponentGetsNoDeactivate) {
  SceneObject& o = Object("o");
  Probe(o, "p");
  o.SetActive(false);
  w.Start();
  Frame();
  host::scene::DestroyImmediate(o);
  w.engine().SetScene(nullptr);
  EXPECT_THAT(Of("Deactivate"), IsEmpty());
}

TEST_F(Lifecycle, ListsSurviveChangesMadeWhileTheyAreWalked) {
  SceneObject& tpl = w.Create("T", nullptr, true);
  Probe(tpl, "e");
  CoreProbe& a = Probe(Object("a"), "a");
  SceneObject& bObj = Object("b");
  Probe(bObj, "b");
  CoreProbe& c = Probe(Object("c"), "c");
  CoreProbe& d = Probe(Object("d"), "d");
  d.SetEnabled(false);
  SceneObject& selfObj = Object("self");
  CoreProbe& self = Probe(selfObj, "s");
  w.engine().SetTimeScale(0);  // no physics steps in the event list
  w.Start();
  Frame();

  host::Ref<SceneObject> bRef(&bObj), selfRef(&selfObj);
  bool acted = false;
  a.onFrame = [&](CoreProbe&) {
    if (acted) return;
    acted = true;
    host::scene::DestroyImmediate(bObj);  // later in the list
    c.SetEnabled(false);                  // later in the list
    d.SetEnabled(true);                   // starts next frame
    host::scene::Instantiate(tpl, {}, {});
  };
  self.onFrame = [](CoreProbe& me) { host::scene::DestroyImmediate(me.Object()); };
  Frame();
  EXPECT_THAT(LastFrame(), ElementsAre("a.Frame", "b.Deactivate", "c.Deactivate", "d.Create", "e.Create", "s.Frame",
                                       "s.Deactivate"));
  EXPECT_FALSE(bRef.Alive());
  EXPECT_FALSE(selfRef.Alive());

  Frame();
  EXPECT_THAT(LastFrame(), ElementsAre("d.FirstFrame", "e.FirstFrame", "a.Frame", "d.Frame", "e.Frame"));
  EXPECT_THAT(Of("Frame"), ElementsAre("a", "b", "c", "s", "a", "s", "a", "d", "e"));
}

TEST_F(Lifecycle, FrameHookThatRemovesEverythingIsSafe) {
  std::vector<CoreProbe*> probes;
  for (int i = 0; i < 20; ++i) probes.push_back(&Probe(Object("o" + std::to_string(i)), "p" + std::to_string(i)));
  probes[5]->onFrame = [&](CoreProbe&) {
    std::vector<SceneObject*> roots = w.scene().Roots();
    for (SceneObject* r : roots) host::scene::DestroyImmediate(*r);
  };
  w.Start();
  Frame();
  EXPECT_EQ(w.scene().ObjectCount(), 0u);
  EXPECT_EQ(Of("Frame").size(), 6u);
  EXPECT_EQ(Of("Deactivate").size(), 20u);
  Frame();
  EXPECT_EQ(Of("Frame").size(), 6u);
}

TEST_F(Lifecycle, HookThatRemovesItsOwnObjectOutsideAFrameIsSafe) {
  // Hooks run from calls made between frames too (tools, tests, the loader); the memory of a
  // removed object must outlive the call that ran the hook.
  SceneObject& o = Object("o");
  CoreProbe& a = Probe(o, "a");
  Probe(o, "b");
  SceneObject& kid = Object("kid", &o);
  Probe(kid, "k");
  a.onDeactivate = [](CoreProbe& me) { host::scene::DestroyImmediate(me.Object()); };
  SceneObject& p = Object("p");
  CoreProbe& pp = Probe(p, "p");
  pp.onCreate = [](CoreProbe& me) { host::scene::DestroyImmediate(me.Object()); };
  pp.SetEnabled(false);
  w.Start();
  w.Step();
  Ref<SceneObject> ref(&o);
  o.SetActive(false);
  EXPECT_FALSE(ref.Alive());
  EXPECT_THAT(Of("Deactivate"), ElementsAre("a", "b", "k"));

  pp.SetEnabled(true);  // created now, and removed by its own OnCreate
  EXPECT_EQ(w.scene().Find("p"), nullptr);
}

namespace {
class FakeCollider : public host::Collider {
 public:
  bool IsTrigger() const override { return true; }
  host::RigidBody* AttachedBody() const override { return nullptr; }
};
}  // namespace

TEST_F(Lifecycle, ZoneEventsReachOnlyLiveComponents) {
  SceneObject& o = Object("o");
  CoreProbe& on = Probe(o, "on");
  CoreProbe& off = Probe(o, "off");
  off.SetEnabled(false);
  w.Start();
  Frame();
  FakeCollider other;
  w.scene().DispatchZoneEnter(o, other);
  w.scene().DispatchZoneExit(o, other);
  EXPECT_THAT(Of("ZoneEnter"), ElementsAre("on"));
  EXPECT_THAT(Of("ZoneExit"), ElementsAre("on"));
  o.SetActive(false);
  w.scene().DispatchZoneEnter(o, other);
  EXPECT_THAT(Of("ZoneEnter"), ElementsAre("on"));
  (void)on;

  // A zone hook that removes its object stops the dispatch to that object's later
  // components, also when the dispatch comes between frames.
  SceneObject& z = Object("z");
  Probe(z, "z1").onZone = [](CoreProbe& me) { host::scene::DestroyImmediate(me.Object()); };
  Probe(z, "z2");
  w.Step();
  Events().clear();
  Ref<SceneObject> zRef(&z);
  w.scene().DispatchZoneEnter(z, other);
  EXPECT_FALSE(zRef.Alive());
  EXPECT_THAT(Of("ZoneEnter"), ElementsAre("z1"));
}

}  // namespace
