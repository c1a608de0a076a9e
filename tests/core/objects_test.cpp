// Destruction timing, stale references, identities and the singleton cache.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <set>

#include "tests/core/core_components.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/test_world.h"

using coretest::CoreFrameCounter;
using coretest::CoreProbe;
using coretest::Events;
using coretest::Of;
using host::Ref;
using host::SceneObject;
using ::testing::ElementsAre;

namespace {

class Objects : public ::testing::Test {
 protected:
  void SetUp() override { Events().clear(); }
  TestWorld w;
};

TEST_F(Objects, DestroyRemovesAtTheEndOfTheFrame) {
  SceneObject& victim = w.Create("victim");
  SceneObject& child = w.Create("child", &victim);
  w.Add<CoreProbe>(child).label = "child";
  SceneObject& killer = w.Create("killer");
  CoreProbe& k = w.Add<CoreProbe>(killer);
  k.label = "k";
  // Asked during the frame: still there for the rest of it, gone after.
  k.onFrame = [&](CoreProbe& me) {
    if (me.frames == 2) host::scene::Destroy(victim);
  };
  w.Start();
  Ref<SceneObject> victimRef(&victim), childRef(&child);
  w.Step();
  EXPECT_FALSE(victim.DestroyPending());
  w.Step();  // the killer asks in its second frame
  EXPECT_FALSE(victimRef.Alive());
  EXPECT_FALSE(childRef.Alive());
  EXPECT_EQ(victimRef.Get(), nullptr);
  EXPECT_TRUE(victimRef.IsSet());
  EXPECT_EQ(w.scene().Find("victim"), nullptr);
  EXPECT_THAT(Of("Deactivate"), ElementsAre("child"));
}

TEST_F(Objects, DestroyedObjectIsStillThereUntilTheFrameEnds) {
  SceneObject& a = w.Create("a");
  SceneObject& b = w.Create("b");
  Ref<SceneObject> bRef(&b);
  CoreProbe& pa = w.Add<CoreProbe>(a);
  CoreProbe& pb = w.Add<CoreProbe>(b);
  pa.label = "a";
  pb.label = "b";
  bool aliveInB = false;
  pa.onFrame = [&](CoreProbe&) { host::scene::Destroy(b); };
  pb.onFrame = [&](CoreProbe&) { aliveInB = bRef.Alive() && b.DestroyPending(); };
  w.Start();
  w.Step();
  EXPECT_TRUE(aliveInB);  // later hooks of the same frame still run and see it
  EXPECT_FALSE(bRef.Alive());
  EXPECT_THAT(Of("Frame"), ElementsAre("a", "b"));
}

struct DelayCase {
  float delay;
  float timeScale;
  int framesAlive;  // frames of 0.1 s after the request during which the object survives
};

class DestroyDelay : public Objects, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(DestroyDelay, RemovedInTheFirstFrameAtOrAfterTheDelayInScaledTime) {
  const DelayCase& k = GetParam();
  SceneObject& o = w.Create("o");
  Ref<SceneObject> ref(&o);
  w.Start();
  w.engine().SetTimeScale(k.timeScale);
  w.Step(0.1f);
  host::scene::Destroy(o, k.delay);
  int survived = 0;
  for (int i = 0; i < 20 && ref.Alive(); ++i) {
    w.Step(0.1f);
    if (ref.Alive()) ++survived;
  }
  EXPECT_EQ(survived, k.framesAlive);
}

INSTANTIATE_TEST_SUITE_P(Cases, DestroyDelay,
                         ::testing::Values(DelayCase{0.0f, 1.0f, 0}, DelayCase{0.25f, 1.0f, 2}, DelayCase{0.3f, 1.0f, 2},
                                           DelayCase{0.31f, 1.0f, 3}, DelayCase{0.25f, 0.5f, 4},
                                           DelayCase{-5.0f, 1.0f, 0}));

TEST_F(Objects, ShorterDelayWinsOverAnEarlierRequest) {
  SceneObject& o = w.Create("o");
  Ref<SceneObject> ref(&o);
  w.Start();
  host::scene::Destroy(o, 5.0f);
  host::scene::Destroy(o, 0.05f);
  w.Step(0.1f);
  EXPECT_FALSE(ref.Alive());
}

TEST_F(Objects, DestroyImmediateRemovesWithinTheCall) {
  SceneObject& root = w.Create("root");
  SceneObject& child = w.Create("child", &root);
  SceneObject& grandchild = w.Create("grandchild", &child);
  CoreProbe& p = w.Add<CoreProbe>(grandchild);
  p.label = "g";
  SceneObject& keep = w.Create("keep");
  w.Start();
  w.Step();
  Ref<SceneObject> rootRef(&root), childRef(&child), grandRef(&grandchild);
  Ref<CoreProbe> probeRef(&p);
  const host::ObjectId childId = child.Id();
  const size_t before = w.scene().ObjectCount();

  host::scene::DestroyImmediate(child);
  EXPECT_FALSE(childRef.Alive());
  EXPECT_FALSE(grandRef.Alive());
  EXPECT_FALSE(probeRef.Alive());
  EXPECT_TRUE(rootRef.Alive());
  EXPECT_EQ(root.ChildCount(), 0);
  EXPECT_EQ(w.scene().ObjectCount(), before - 2);
  EXPECT_EQ(w.scene().FindById(childId), nullptr);
  EXPECT_THAT(Of("Deactivate"), ElementsAre("g"));
  w.Step();
  EXPECT_EQ(Of("Frame").size(), 1u);  // the removed probe is not called again
  EXPECT_EQ(w.scene().Find("keep"), &keep);
}

TEST_F(Objects, RefsToReusedSlotsStayDead) {
  w.Start();
  SceneObject& first = w.Create("first");
  Ref<SceneObject> stale(&first);
  host::scene::DestroyImmediate(first);
  // New objects may take the freed slot; the old reference must not see them.
  for (int i = 0; i < 10; ++i) w.Create("new" + std::to_string(i));
  EXPECT_FALSE(stale.Alive());
  EXPECT_EQ(stale.Get(), nullptr);
  SceneObject& again = w.Create("again");
  Ref<SceneObject> fresh(&again);
  EXPECT_TRUE(fresh.Alive());
  EXPECT_FALSE(fresh == stale);
}

// More objects removed at once than are kept for reuse: the rest end, and their room goes to
// the objects made next, which are as new (run under the address sanitizer, a stale use of
// an ended object's room is caught).
TEST_F(Objects, ObjectsMadeWhereRemovedOnesWereAreAsNew) {
  w.Start();
  constexpr int kMany = 1500;  // beyond the 1,024 kept
  std::vector<Ref<SceneObject>> old;
  for (int i = 0; i < kMany; ++i) {
    SceneObject& o = w.Create("old" + std::to_string(i));
    o.SetTag("Old");
    w.Add<CoreFrameCounter>(w.Create("child", &o));
    old.emplace_back(&o);
  }
  w.Step();
  for (auto& r : old) host::scene::Destroy(*r.Get());
  w.Step();
  std::vector<CoreFrameCounter*> counters;
  for (int i = 0; i < 2 * kMany; ++i) {
    SceneObject& o = w.Create("new" + std::to_string(i));
    EXPECT_EQ(o.ChildCount(), 0);
    EXPECT_TRUE(o.Components().empty());
    EXPECT_TRUE(o.Tag().empty());
    counters.push_back(&w.Add<CoreFrameCounter>(o));
  }
  w.Step(1.0f / 60, 2);
  for (auto& r : old) EXPECT_FALSE(r.Alive());
  for (CoreFrameCounter* c : counters) EXPECT_EQ(c->frames, 2);
  EXPECT_EQ(w.scene().ObjectCount(), static_cast<size_t>(2 * kMany));
}

// Removing objects during play allocates nothing, also once more have gone than are kept
// for reuse (a long run of pickups arriving with nothing made meanwhile).
TEST_F(Objects, RemovalsBeyondThoseKeptAllocateNothing) {
  constexpr int kMany = 1300;  // pairs of objects: well beyond the 1,024 kept
  {
    // Slots are shared by every scene: a scene gone before leaves room for as many freed
    // ones as will be freed below, as a game that ran a while has.
    engine::Scene before;
    for (int i = 0; i < 2 * kMany + 20; ++i) before.CreateObject("before");
  }
  w.Start();
  std::vector<SceneObject*> pickups;
  for (int i = 0; i < kMany; ++i) {
    SceneObject& o = w.Create("pickup");
    w.Add<CoreFrameCounter>(o);
    w.Create("mesh", &o);
    pickups.push_back(&o);
  }
  for (int i = 0; i < 10; ++i) {  // the removal lists grow to their size
    host::scene::Destroy(*pickups.back());
    pickups.pop_back();
    w.Step();
  }
  CountAllocations count;
  while (!pickups.empty()) {
    host::scene::Destroy(*pickups.back());
    pickups.pop_back();
    w.Step();
  }
  EXPECT_EQ(count.Count(), 0u);
  EXPECT_EQ(w.scene().ObjectCount(), 0u);
}

TEST_F(Objects, TearingDownTheSceneKillsEveryRef) {
  SceneObject& o = w.Create("o");
  CoreFrameCounter& c = w.Add<CoreFrameCounter>(o);
  Ref<SceneObject> oRef(&o);
  Ref<CoreFrameCounter> cRef(&c);
  w.Start();
  w.Step();
  w.engine().SetScene(nullptr);
  EXPECT_FALSE(oRef.Alive());
  EXPECT_FALSE(cRef.Alive());
}

TEST_F(Objects, RuntimeIdsAreDistinctAndNeverClashWithGivenIds) {
  SceneObject& a = w.Create("a");
  SceneObject& b = w.Create("b");
  w.scene().SetId(a, 7);
  w.scene().SetId(b, 8);
  EXPECT_EQ(w.scene().FindById(7), &a);
  try {
    w.scene().SetId(b, 7);
    ADD_FAILURE() << "a taken id was accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("7"));
    EXPECT_THAT(e.what(), ::testing::HasSubstr("'a'"));
    EXPECT_THAT(e.what(), ::testing::HasSubstr("'b'"));
  }
  EXPECT_EQ(b.Id(), 8);  // the refused change leaves things as they were
  EXPECT_EQ(w.scene().FindById(7), &a);

  // A given id that a runtime id already holds moves the runtime holder, not the given one.
  SceneObject& c = w.Create("c");
  const host::ObjectId runtimeId = c.Id();
  SceneObject& d = w.Create("d");
  w.scene().SetId(d, runtimeId);
  EXPECT_EQ(d.Id(), runtimeId);
  EXPECT_NE(c.Id(), runtimeId);
  EXPECT_EQ(w.scene().FindById(c.Id()), &c);

  SceneObject& tpl = w.Create("T", nullptr, true);
  w.Create("TC", &tpl);
  w.Start();
  for (int i = 0; i < 50; ++i) host::scene::Instantiate(tpl, {}, {});
  std::set<host::ObjectId> ids;
  w.scene().ForEach([&](SceneObject& o) { ids.insert(o.Id()); });
  EXPECT_EQ(ids.size(), w.scene().ObjectCount());
  EXPECT_EQ(w.scene().ObjectCount(), 106u);
  EXPECT_EQ(ids.count(7), 1u);
}

TEST_F(Objects, SameBuildGivesTheSameRuntimeIds) {
  auto build = [] {
    TestWorld t;
    SceneObject& tpl = t.Create("T", nullptr, true);
    t.Start();
    std::vector<host::ObjectId> ids;
    for (int i = 0; i < 5; ++i) ids.push_back(host::scene::Instantiate(tpl, {}, {})->Id());
    return ids;
  };
  EXPECT_EQ(build(), build());
}

// A component kind used only as a singleton in these tests.
struct Boss {
  static host::SingletonCache<CoreFrameCounter>& Cache() {
    static host::SingletonCache<CoreFrameCounter> cache;
    return cache;
  }
};

TEST_F(Objects, SingletonIsTheFirstActiveInSceneOrderAndRefillsAfterDestruction) {
  SceneObject& hidden = w.Create("hidden");
  w.Add<CoreFrameCounter>(hidden);
  hidden.SetActive(false);
  SceneObject& tpl = w.Create("T", nullptr, true);
  w.Add<CoreFrameCounter>(tpl);
  SceneObject& first = w.Create("first");
  SceneObject& inner = w.Create("inner", &first);
  CoreFrameCounter& one = w.Add<CoreFrameCounter>(inner);
  SceneObject& second = w.Create("second");
  CoreFrameCounter& two = w.Add<CoreFrameCounter>(second);
  w.Start();

  EXPECT_EQ(Boss::Cache().Get(), &one);
  EXPECT_EQ(Boss::Cache().Get(), &one);  // cached
  host::scene::DestroyImmediate(first);
  EXPECT_EQ(Boss::Cache().Get(), &two);

  host::scene::Destroy(second);
  EXPECT_EQ(Boss::Cache().Get(), &two);  // still there until the frame ends
  w.Step();
  EXPECT_EQ(Boss::Cache().Get(), nullptr);  // only inactive and template ones are left
  hidden.SetActive(true);
  EXPECT_NE(Boss::Cache().Get(), nullptr);
  EXPECT_EQ(&Boss::Cache().Get()->Object(), &hidden);
  w.engine().SetScene(nullptr);
  EXPECT_EQ(Boss::Cache().Get(), nullptr);  // a cache from a torn-down scene refills too
}

class Watcher : public engine::SceneObserver {
 public:
  std::vector<std::string> seen;
  void OnComponentAdded(host::Component& c) override { seen.push_back("add " + c.Object().Name()); }
  void OnComponentRemoved(host::Component& c) override { seen.push_back("remove " + c.Object().Name()); }
  void OnActiveInSceneChanged(SceneObject& o) override {
    seen.push_back(std::string(o.ActiveInScene() ? "on " : "off ") + o.Name());
  }
  void OnTransformChanged(SceneObject& o) override { seen.push_back("move " + o.Name()); }
};

TEST_F(Objects, ObserversHearOfChangesOncePerObject) {
  Watcher watcher;
  w.scene().AddObserver(&watcher);
  SceneObject& tpl = w.Create("T", nullptr, true);
  w.Add<CoreFrameCounter>(tpl);
  SceneObject& a = w.Create("a");
  SceneObject& b = w.Create("b", &a);
  SceneObject& c = w.Create("c", &b);
  w.Add<CoreFrameCounter>(c);
  c.SetActive(false);
  w.Start();
  EXPECT_THAT(watcher.seen, ElementsAre("add c", "off c"));  // nothing about the template

  watcher.seen.clear();
  a.SetPosition({1, 2, 3});
  a.SetActive(false);  // c was already off: no word about it
  a.SetActive(true);
  c.SetActive(true);
  EXPECT_THAT(watcher.seen, ElementsAre("move a", "off a", "off b", "on a", "on b", "on c"));

  watcher.seen.clear();
  host::scene::DestroyImmediate(b);
  EXPECT_THAT(watcher.seen, ElementsAre("remove c"));
  w.scene().RemoveObserver(&watcher);
}

}  // namespace
