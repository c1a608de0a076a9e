// The frame loop: stage order, physics steps, time, input, scene list and reload, and the
// host services that forward to the engine.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <climits>
#include <cmath>
#include <limits>

#include "tests/core/core_components.h"
#include "tests/support/test_world.h"

using coretest::CoreProbe;
using coretest::Events;
using coretest::Of;
using host::Ref;
using host::SceneObject;
using ::testing::ElementsAre;

namespace {

// Writes to the same log as the probes, so one list shows how subsystem calls and component hooks
// interleave. The step and the frame's delta are kept as last seen, for the tests of time.
class Recorder : public engine::Subsystem {
 public:
  void PhysicsStep(engine::Scene&, float step) override {
    Events().push_back("sub.Physics");
    lastStep = step;
  }
  void AfterFrameHooks(engine::Scene&, float dt) override {
    Events().push_back("sub.After");
    lastDt = dt;
  }
  // The object's name comes last here, unlike in the probes' "label.Hook" lines, so the log tells
  // which object went even when its probe carries another label.
  void OnComponentRemoved(host::Component& c) override { Events().push_back("sub.Removed " + c.Object().Name()); }
  void Attach(engine::Scene& s) override { Events().push_back("sub.Attach " + s.name); }
  void Detach(engine::Scene& s) override { Events().push_back("sub.Detach " + s.name); }
  float lastStep = 0, lastDt = 0;
};

class Frames : public ::testing::Test {
 protected:
  void SetUp() override {
    Events().clear();
    auto r = std::make_unique<Recorder>();
    // The engine takes ownership two lines down, so the plain pointer is fetched first. It stays
    // usable as long as the engine inside w keeps the subsystem.
    recorder = r.get();
    w.engine().AddSubsystem(std::move(r));
    // Drops whatever the recorder logged while it was being added; a test's list then starts with
    // its own actions.
    Events().clear();
  }
  CoreProbe& Probe(const std::string& name) {
    CoreProbe& p = w.Add<CoreProbe>(w.Create(name));
    p.label = name;
    return p;
  }
  TestWorld w;
  Recorder* recorder = nullptr;
};

TEST_F(Frames, StagesRunInTheFixedOrder) {
  CoreProbe& a = Probe("a");
  SceneObject& doomed = w.Create("doomed");
  w.Add<CoreProbe>(doomed).label = "d";
  // The probe counts the frame before it runs the action, so frames == 2 means the second Step.
  // The first one passes with both objects whole.
  a.onFrame = [&](CoreProbe& me) {
    if (me.frames == 2) host::scene::Destroy(doomed);
  };
  w.Start();
  // Start has logged the Create events, which are not part of a frame.
  Events().clear();
  w.Step(0.02f);
  // The first frame: first-frame hooks come before the physics, which they join at once.
  EXPECT_THAT(Events(), ElementsAre("a.FirstFrame", "d.FirstFrame", "a.Physics", "d.Physics", "sub.Physics", "a.Frame",
                                    "d.Frame", "sub.After"));
  Events().clear();
  w.Step(0.02f);
  // Destroy is put off: "d.Frame" still comes after a's hook asked for the removal, and the object
  // goes once the subsystems have had their turn. Its probe hears Deactivate before the subsystems
  // hear of the removal.
  EXPECT_THAT(Events(), ElementsAre("a.Physics", "d.Physics", "sub.Physics", "a.Frame", "d.Frame", "sub.After",
                                    "d.Deactivate", "sub.Removed doomed"));
  EXPECT_FLOAT_EQ(recorder->lastStep, 0.02f);
}

// One row runs `frames` frames of `dt` real seconds at time scale `scale`; `steps` is the total of
// physics steps over all of them, not per frame.
struct StepCase {
  const char* name;
  float dt;
  float scale;
  int frames;
  int steps;
};

class PhysicsSteps : public Frames, public ::testing::WithParamInterface<StepCase> {};

TEST_P(PhysicsSteps, CoverTheScaledTimeOfTheFrames) {
  const StepCase& k = GetParam();
  w.Start();
  w.engine().SetTimeScale(k.scale);
  w.Step(k.dt, k.frames);
  EXPECT_EQ(static_cast<int>(std::count(Events().begin(), Events().end(), "sub.Physics")), k.steps);
}

// Time left over from a frame is carried on: at 0.05 s a frame holds two and a half steps, so ten
// frames make 25. A frame at the cap carries nothing over: 0.25 s gives 12 steps of 0.02 s and
// four such frames 48, not 50. The scale applies before the cap: 2 s at 0.1 is 0.2 s, ten steps a
// frame and 20 in two; capping the real time first would leave 0.025 s, about one step a frame.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhysicsSteps,
    ::testing::Values(StepCase{"OnePerFrameAtFiftyHertz", 0.02f, 1, 50, 50},
                      StepCase{"SixtyHertz", 1.0f / 60, 1, 60, 50},
                      StepCase{"SlowFrames", 0.05f, 1, 10, 25},
                      StepCase{"HalfSpeed", 0.1f, 0.5f, 10, 25},
                      StepCase{"Paused", 0.02f, 0, 10, 0},
                      StepCase{"ZeroFrames", 0, 1, 10, 0},
                      StepCase{"NegativeTimeIsNoTime", -1, 1, 3, 0},
                      StepCase{"NotANumberIsNoTime", std::numeric_limits<float>::quiet_NaN(), 1, 3, 0},
                      StepCase{"InfiniteIsNoTime", std::numeric_limits<float>::infinity(), 1, 3, 0},
                      // A stalled frame simulates at most a quarter of a second; the rest is dropped.
                      StepCase{"QuarterSecondFramesTakeTwelveSteps", 0.25f, 1, 4, 48},
                      StepCase{"LongFrameIsCapped", 30.0f, 1, 1, 12},
                      StepCase{"LongFramesAreEachCapped", 1.0f, 1, 3, 36},
                      StepCase{"CapIsOnScaledTime", 2.0f, 0.1f, 2, 20}),
    [](const auto& info) { return std::string(info.param.name); });

// Four frames of 0.1 s at half speed add up to 0.2 s of scene time. The scale reaches Delta, Now
// and what subsystems are given, while UnscaledDelta and the fixed step keep their size.
TEST_F(Frames, TimeIsScaledAndCounted) {
  w.Start();
  w.engine().SetTimeScale(0.5f);
  w.Step(0.1f, 4);
  EXPECT_FLOAT_EQ(host::time::Delta(), 0.05f);
  EXPECT_FLOAT_EQ(host::time::UnscaledDelta(), 0.1f);
  EXPECT_NEAR(host::time::Now(), 0.2, 1e-6);
  EXPECT_EQ(host::time::FrameCount(), 4u);
  EXPECT_FLOAT_EQ(host::time::FixedDelta(), 0.02f);
  EXPECT_FLOAT_EQ(recorder->lastDt, 0.05f);
  host::time::SetScale(-3);  // time cannot run backwards
  EXPECT_EQ(host::time::Scale(), 0.0f);
  host::time::SetScale(2);
  EXPECT_EQ(host::time::Scale(), 2.0f);
  host::time::SetTargetFrameRate(60);
  EXPECT_EQ(host::time::TargetFrameRate(), 60);
}

// The same call answers differently by stage: the fixed step inside a physics hook, the frame's
// own delta in OnFrame. The engine has to put the frame's value back after the steps, or the
// second loop would see 0.02.
TEST_F(Frames, PhysicsStepHooksSeeTheStepAsTheirDeltaTime) {
  CoreProbe& p = Probe("p");
  std::vector<float> inStep, inFrame;
  p.onPhysics = [&](CoreProbe&) { inStep.push_back(host::time::Delta()); };
  p.onFrame = [&](CoreProbe&) { inFrame.push_back(host::time::Delta()); };
  w.Start();
  w.Step(0.05f, 3);
  // Without a single step the loop below would pass with nothing checked.
  ASSERT_FALSE(inStep.empty());
  for (float d : inStep) EXPECT_FLOAT_EQ(d, 0.02f);
  for (float d : inFrame) EXPECT_FLOAT_EQ(d, 0.05f);
}

TEST_F(Frames, SceneSwitchAskedInAHookWaitsForTheFrameEnd) {
  CoreProbe& p = Probe("p");
  CoreProbe& q = Probe("q");
  // p asks before q has had its frame hook. Dropping the scene at once would destroy the
  // components the engine is still walking over.
  p.onFrame = [&](CoreProbe&) { w.engine().SetScene(nullptr); };
  w.Start();
  w.Step();
  EXPECT_THAT(Of("Frame"), ElementsAre("p", "q"));  // the frame ran to its end
  EXPECT_THAT(Of("Deactivate"), ElementsAre("p", "q"));
  // A null scene leaves an empty one in place, so the world can still be asked for its scene.
  EXPECT_EQ(w.scene().ObjectCount(), 0u);
  (void)q;
}

TEST_F(Frames, InputIsLatchedOncePerFrame) {
  CoreProbe& p = Probe("p");
  struct Seen {
    bool down, held, up;
    host::Vec3 at;
  };
  std::vector<Seen> seen;
  // The state is sampled inside the hook, where game code reads it, and what was seen is compared
  // after all the frames have run.
  p.onFrame = [&](CoreProbe&) {
    seen.push_back({host::input::PointerWentDown(), host::input::PointerHeld(), host::input::PointerWentUp(),
                    host::input::PointerPosition()});
  };
  w.Start();
  auto& in = w.engine().Input();
  in.PressPointer({10, 20, 0});
  w.Step();  // press frame
  in.MovePointer({30, 40, 0});
  w.Step();  // held
  in.ReleasePointer({50, 60, 0});
  w.Step();  // release frame
  w.Step();  // nothing
  in.PressPointer({1, 1, 0});
  in.ReleasePointer({2, 2, 0});  // a tap between two frames
  w.Step();
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_TRUE(seen[0].down && seen[0].held && !seen[0].up);
  EXPECT_EQ(seen[0].at, host::Vec3(10, 20, 0));
  EXPECT_TRUE(!seen[1].down && seen[1].held && !seen[1].up);
  EXPECT_EQ(seen[1].at, host::Vec3(30, 40, 0));
  EXPECT_TRUE(!seen[2].down && !seen[2].held && seen[2].up);
  EXPECT_TRUE(!seen[3].down && !seen[3].held && !seen[3].up);
  // Press and release both came before the frame, so it reports both edges at once. Had the latch
  // kept just the final state, the pointer up, the tap would be lost.
  EXPECT_TRUE(seen[4].down && seen[4].held && seen[4].up);  // held in its press frame

  in.axes["Horizontal"] = 0.5f;
  EXPECT_EQ(host::input::Axis("Horizontal"), 0.0f);  // not before the next frame
  w.Step();
  EXPECT_EQ(host::input::Axis("Horizontal"), 0.5f);
  EXPECT_EQ(host::input::Axis("Vertical"), 0.0f);
  // An axis that is taken out of the map reads 0 again from the next frame, just like "Vertical",
  // which was never set.
  in.axes.erase("Horizontal");
  w.Step();
  EXPECT_EQ(host::input::Axis("Horizontal"), 0.0f);
  EXPECT_EQ(host::input::ScreenWidth(), 1280);
  EXPECT_EQ(host::input::ScreenHeight(), 720);
}

// A scene list whose scenes each hold one probe labelled by the scene's index.
class SceneList : public Frames {
 protected:
  // Adding a source builds nothing; the function runs at each load, which is how `built` counts
  // loads. It captures the fixture, so flags set later, such as failBuild, take effect on the next
  // load.
  void AddScenes(int n) {
    for (int i = 0; i < n; ++i)
      w.engine().AddSceneSource([this, i] {
        // Counted before the throw, so a failed attempt counts too.
        ++built;
        if (failBuild) throw std::runtime_error("broken scene");
        auto s = std::make_unique<engine::Scene>();
        s->name = "scene" + std::to_string(i);
        SceneObject& o = s->CreateObject("o" + std::to_string(i));
        s->AddComponent<CoreProbe>(o).label = "s" + std::to_string(i);
        return s;
      });
  }
  // Looks the probe up in the scene that is current now. A load replaces the scene, so a reference
  // from before it must not be used after.
  CoreProbe& ProbeOfScene() { return *w.scene().Roots().front()->GetComponent<CoreProbe>(); }
  int built = 0;
  bool failBuild = false;
};

TEST_F(SceneList, LoadBuildsAttachesAndStarts) {
  AddScenes(2);
  w.engine().LoadScene(1);
  EXPECT_EQ(host::scene::CurrentIndex(), 1);
  EXPECT_EQ(w.scene().name, "scene1");
  // The old scene is detached before the new one is attached, and components get Create once the
  // subsystems know their scene. "test" has no probes, hence no Deactivate line.
  EXPECT_THAT(Events(), ElementsAre("sub.Detach test", "sub.Attach scene1", "s1.Create"));
  // An index just past either end of the list throws and leaves the loaded scene as it was.
  EXPECT_THROW(w.engine().LoadScene(2), std::out_of_range);
  EXPECT_THROW(w.engine().LoadScene(-1), std::out_of_range);
  EXPECT_EQ(w.scene().name, "scene1");
}

TEST_F(SceneList, ReloadAskedDuringAFrameHappensAtItsEnd) {
  AddScenes(1);
  w.engine().LoadScene(0);
  // Uses up the first-frame hook, and brings in 0.01 s, half a physics step. The next 0.01 s
  // completes the step, which is why the list below has exactly one "s0.Physics".
  w.Step(0.01f);
  // A Ref can still be asked whether its object lives after the scene is gone; a plain pointer
  // could not.
  Ref<SceneObject> old(w.scene().Roots().front());
  // The action belongs to this probe. The rebuilt scene has a new probe without it, so the reload
  // does not repeat every frame.
  ProbeOfScene().onFrame = [](CoreProbe&) { host::scene::ReloadCurrent(); };
  Events().clear();
  w.Step(0.01f);
  EXPECT_THAT(Events(), ElementsAre("s0.Physics", "sub.Physics", "s0.Frame", "sub.After", "s0.Deactivate", "sub.Detach scene0", "sub.Attach scene0",
                                    "s0.Create"));
  EXPECT_FALSE(old.Alive());
  // Reloading runs the source again instead of resetting the old objects.
  EXPECT_EQ(built, 2);
  EXPECT_EQ(host::time::Now(), 0.0);  // scene time starts again
  Events().clear();
  w.Step(0.01f);
  // The new probe gets its first-frame hook in the frame after the reload. One frame of 0.01 s is
  // too short for a physics step, so none is listed.
  EXPECT_THAT(Events(), ElementsAre("s0.FirstFrame", "s0.Frame", "sub.After"));
}

TEST_F(SceneList, LoadAskedDuringAFrameWaitsForItsEnd) {
  AddScenes(2);
  w.engine().LoadScene(0);
  ProbeOfScene().onFrame = [](CoreProbe&) {
    host::scene::Load(1);
    host::scene::Load(7);  // not in the list: refused, the earlier request stands
  };
  w.Step();
  EXPECT_EQ(host::scene::CurrentIndex(), 1);
  EXPECT_THAT(Of("Deactivate"), ElementsAre("s0"));
}

TEST_F(SceneList, SceneThatFailsToBuildLeavesTheCurrentOneRunning) {
  AddScenes(2);
  w.engine().LoadScene(0);
  // From here the source throws. The new scene has to be built completely before the old one is
  // touched; with the opposite order a failure would leave no scene at all, and s0 would have
  // logged Deactivate.
  failBuild = true;
  EXPECT_THROW(w.engine().LoadScene(1), std::runtime_error);
  EXPECT_EQ(host::scene::CurrentIndex(), 0);
  EXPECT_EQ(w.scene().name, "scene0");
  EXPECT_THAT(Of("Deactivate"), ::testing::IsEmpty());
  w.Step();
  EXPECT_THAT(Of("Frame"), ElementsAre("s0"));
}

TEST_F(SceneList, SceneSetDirectlyCannotBeReloaded) {
  // This probe sits in the scene the world began with, which came from no source, so there is
  // nothing to build it from again.
  CoreProbe& p = Probe("p");
  w.Start();
  p.onFrame = [](CoreProbe&) { host::scene::ReloadCurrent(); };
  w.Step();
  // A second frame shows that the request was dropped and not merely late.
  w.Step();
  EXPECT_EQ(Of("Frame").size(), 2u);  // the same scene runs on
  EXPECT_THAT(Of("Deactivate"), ::testing::IsEmpty());
}

// Overrides nothing, since the test looks only for its presence in an engine.
class CoreLateSubsystem : public engine::Subsystem {};
ENGINE_REGISTER_SUBSYSTEM(1000, CoreLateSubsystem)

TEST(Subsystems, StandardOnesComeWithEveryEngineThatAsks) {
  // The constructor's argument decides whether the registered subsystems are created along with
  // the engine.
  engine::Engine with(true);
  engine::Engine without(false);
  EXPECT_NE(with.Find<CoreLateSubsystem>(), nullptr);
  EXPECT_EQ(without.Find<CoreLateSubsystem>(), nullptr);
  // A second registration under a taken name is refused.
  EXPECT_FALSE(engine::RegisterStandardSubsystem(5, "CoreLateSubsystem", [] {
    return std::unique_ptr<engine::Subsystem>(new CoreLateSubsystem());
  }));
}

TEST(Services, FormattingOfNumbersAndComponents) {
  struct FloatCase {
    float value;
    const char* text;
  };
  // The text has just enough digits to read back as the same float, so 0.1f is "0.1" and a third
  // needs eight digits. Floats near 123456789 lie 8 apart; the nearest is 123456792, and that is
  // what gets printed.
  const FloatCase floats[] = {{0.125f, "0.125"}, {1.0f, "1"},      {100.0f, "100"},   {0.1f, "0.1"},
                              {1e-7f, "1e-07"},  {-0.5f, "-0.5"},  {3.4028235e38f, "3.4028235e+38"},
                              {123456789.0f, "123456792"},          {1.0f / 3, "0.33333334"}};
  for (const FloatCase& c : floats) EXPECT_EQ(host::FormatFloat(c.value), c.text);
  EXPECT_EQ(host::FormatInt(0), "0");
  EXPECT_EQ(host::FormatInt(-42), "-42");
  EXPECT_EQ(host::FormatInt(1234567), "1234567");
  // INT_MIN has no positive counterpart in an int, so a formatter that negates first would
  // overflow here.
  EXPECT_EQ(host::FormatInt(INT_MIN), "-2147483648");
  EXPECT_EQ(host::FormatInt(INT_MAX), "2147483647");

  TestWorld w;
  SceneObject& o = w.Create("Digger");
  // The text is made of the object's name and the type's name; the probe's own label is empty and
  // plays no part.
  EXPECT_EQ(host::Describe(w.Add<CoreProbe>(o)), "Digger (CoreProbe)");
}

TEST(Services, LogStoreAndAnalyticsReachTheCurrentEngine) {
  TestWorld w;
  host::log::Write("first line");
  EXPECT_THAT(w.LogLines(), ElementsAre("first line"));
  // Written through the global service and read back from this world's own store, which shows that
  // both are the same.
  host::Store().WriteInt("CurrentMoney", 5);
  EXPECT_EQ(w.Store().ReadInt("CurrentMoney"), 5);
  ASSERT_EQ(w.Store().Writes().size(), 1u);
  host::Analytics().ReportGameStart("1");
  host::Analytics().ReportGameEnd(12.5f);
  EXPECT_THAT(w.Analytics().StartLabels(), ElementsAre("1"));
  EXPECT_THAT(w.Analytics().EndScores(), ElementsAre(12.5f));
  {
    TestWorld inner;  // the newest engine answers while it lives
    host::log::Write("inner");
    EXPECT_THAT(inner.LogLines(), ElementsAre("inner"));
  }
  // With the inner engine destroyed, the outer one answers again, and the line written meanwhile
  // never reached its log.
  host::log::Write("second line");
  EXPECT_THAT(w.LogLines(), ElementsAre("first line", "second line"));
}

TEST(Services, MemoryStoreReadsAcrossKinds) {
  engine::MemoryStore s;
  EXPECT_FALSE(s.Contains("a"));
  // A missing key reads as zero of either kind, so callers that must tell it from a stored zero
  // need Contains.
  EXPECT_EQ(s.ReadInt("a"), 0);
  EXPECT_EQ(s.ReadFloat("a"), 0.0f);
  s.WriteFloat("f", -2.75f);
  s.WriteInt("i", 7);
  EXPECT_EQ(s.ReadInt("f"), -2);  // truncated toward zero
  EXPECT_EQ(s.ReadFloat("i"), 7.0f);
  s.WriteFloat("big", 1e20f);
  // 1e20 does not fit an int, and a plain cast would be undefined behaviour; the read stops at the
  // largest int. NaN, below, reads as 0.
  EXPECT_EQ(s.ReadInt("big"), INT_MAX);
  s.WriteFloat("nan", std::nanf(""));
  EXPECT_EQ(s.ReadInt("nan"), 0);
  // "f" held a float until now. The new write replaces value and kind, so the float read gives 3
  // and not the old -2.75.
  s.WriteInt("f", 3);
  EXPECT_EQ(s.ReadFloat("f"), 3.0f);
  // Writes are counted, not keys: "f" was written twice, so four keys make five entries.
  EXPECT_EQ(s.Writes().size(), 5u);
}

TEST(Registry, FindsTypesFieldsOperationsAndProperties) {
  const host::ComponentType* t = host::Registry().Find("CoreProbe");
  ASSERT_NE(t, nullptr);
  // Lookup by name and by C++ type lead to the same record, and unknown ones give null instead of
  // throwing.
  EXPECT_EQ(host::Registry().Find(typeid(CoreProbe)), t);
  EXPECT_EQ(host::Registry().Find("NoSuchType"), nullptr);
  EXPECT_EQ(host::Registry().Find(typeid(int)), nullptr);
  EXPECT_NE(t->hookMask & host::kHookFrame, 0u);
  const host::ComponentType* counter = host::Registry().Find("CoreFrameCounter");
  ASSERT_NE(counter, nullptr);
  // The counter overrides OnFrame alone, so its mask must equal that single bit. The probe has
  // many hooks, so for it the test checks just that the bit is among them.
  EXPECT_EQ(counter->hookMask, static_cast<uint32_t>(host::kHookFrame));

  TestWorld w;
  CoreProbe& p = w.Add<CoreProbe>(w.Create("o"));
  EXPECT_EQ(&p.Type(), t);
  EXPECT_EQ(p.TypeName(), "CoreProbe");
  ASSERT_NE(t->FindField("frames"), nullptr);
  EXPECT_EQ(t->FindField("nope"), nullptr);
  // The pointer leads into the component itself, not to a copy. Asking for the wrong type gives
  // null here, whereas the test world's Field throws.
  EXPECT_EQ(host::FieldPtr<int>(p, "frames"), &p.frames);
  EXPECT_EQ(host::FieldPtr<float>(p, "frames"), nullptr);  // wrong type
  w.Field<int>(p, "frames") = 4;
  EXPECT_THROW(w.Field<float>(p, "frames"), std::logic_error);

  const host::MethodDesc* bump = t->FindMethod("Bump");
  ASSERT_NE(bump, nullptr);
  EXPECT_THAT(bump->params, ElementsAre(host::FieldKind::Int));
  // Called through the registry with the arguments as a list of Values: frames was set to 4 above,
  // and 4 + 3 gives the 7 checked next.
  bump->invoke(&p, {host::Value(3)});
  EXPECT_EQ(p.frames, 7);
  const host::PropertyDesc* frames = t->FindProperty("Frames");
  ASSERT_NE(frames, nullptr);
  EXPECT_EQ(std::get<int>(frames->get(&p)), 7);
  // Frames is a member function too, but it was registered as a property, and the two kinds are
  // looked up apart.
  EXPECT_EQ(t->FindMethod("Frames"), nullptr);
}

}  // namespace
