// The scene's components in scene order (Scene::ForEachComponent, which the subsystems attach
// with, and Start): depth first whatever order things were made in, and up to date after
// every change.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/core/core_components.h"
#include "tests/support/test_world.h"

using coretest::CoreFrameCounter;
using coretest::CoreProbe;
using coretest::Events;
using coretest::Of;
using host::SceneObject;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

bool IsProbe(host::Component& c) { return dynamic_cast<CoreProbe*>(&c) != nullptr; }

CoreProbe& AddProbe(TestWorld& w, SceneObject& o, const std::string& label) {
  auto& p = w.Add<CoreProbe>(o);
  p.label = label;
  return p;
}

class ComponentOrder : public ::testing::Test {
 protected:
  void SetUp() override { Events().clear(); }

  CoreProbe& Probe(SceneObject& o, const std::string& label) { return AddProbe(w, o, label); }
  // The probes' labels as ForEachComponent visits them.
  std::vector<std::string> Walk() {
    std::vector<std::string> labels;
    w.scene().ForEachComponent(IsProbe, [&](host::Component& c) { labels.push_back(static_cast<CoreProbe&>(c).label); });
    return labels;
  }

  // a { a1, a2 late } / b { b } / c { c } under a; d { d } on top; a template t { t }.
  // Made out of order: d before b, c before a's second probe.
  void Build() {
    a = &w.Create("a");
    d = &w.Create("d");
    b = &w.Create("b", a);
    c = &w.Create("c", b);
    Probe(*d, "d");
    Probe(*c, "c");
    Probe(*a, "a1");
    w.Add<CoreFrameCounter>(*a);
    Probe(*b, "b");
    Probe(*a, "a2");
    Probe(w.Create("t", nullptr, true), "t");
  }

  TestWorld w;
  SceneObject *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
};

TEST_F(ComponentOrder, VisitsDepthFirstInSceneOrderWithoutTemplates) {
  Build();
  EXPECT_THAT(Walk(), ElementsAre("a1", "a2", "b", "c", "d"));
}

TEST_F(ComponentOrder, AsksOncePerTypeAndTakesItsAnswerForEveryComponentOfIt) {
  Build();
  int asked = 0;
  std::vector<std::string> kinds;
  w.scene().ForEachComponent(
      [&](host::Component& c) {
        ++asked;
        return !IsProbe(c);
      },
      [&](host::Component& c) { kinds.push_back(std::string(c.TypeName())); });
  EXPECT_EQ(asked, 2);  // a probe and a frame counter, for six components
  EXPECT_THAT(kinds, ElementsAre("CoreFrameCounter"));
}

struct ChangeCase {
  const char* name;
  std::function<void(TestWorld&, SceneObject& a, SceneObject& b, SceneObject& d)> change;
  std::vector<std::string> after;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class OrderAfterChange : public ComponentOrder, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(OrderAfterChange, TheNextWalkSeesTheChange) {
  Build();
  ASSERT_THAT(Walk(), ElementsAre("a1", "a2", "b", "c", "d"));  // the order is worked out and kept
  GetParam().change(w, *a, *b, *d);
  EXPECT_THAT(Walk(), ElementsAreArray(GetParam().after));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, OrderAfterChange,
    ::testing::Values(
        ChangeCase{"ObjectMade",
                   [](TestWorld& w, SceneObject&, SceneObject& b, SceneObject&) { AddProbe(w, w.Create("e", &b), "e"); },
                   {"a1", "a2", "b", "c", "e", "d"}},
        ChangeCase{"ComponentAdded", [](TestWorld& w, SceneObject& a, SceneObject&, SceneObject&) { AddProbe(w, a, "a3"); },
                   {"a1", "a2", "a3", "b", "c", "d"}},
        ChangeCase{"Moved", [](TestWorld&, SceneObject&, SceneObject& b, SceneObject& d) { b.SetParent(&d, false); },
                   {"a1", "a2", "d", "b", "c"}},
        ChangeCase{"MovedToTheTop",
                   [](TestWorld&, SceneObject& a, SceneObject&, SceneObject& d) {
                     a.SetParent(&d, false);
                     d.SetParent(nullptr, false);  // already there: nothing changes
                   },
                   {"d", "a1", "a2", "b", "c"}},
        ChangeCase{"Removed",
                   [](TestWorld& w, SceneObject&, SceneObject& b, SceneObject&) { w.scene().DestroyImmediate(b); },
                   {"a1", "a2", "d"}},
        ChangeCase{"Copied",
                   [](TestWorld& w, SceneObject& a, SceneObject&, SceneObject&) {
                     host::scene::Instantiate(*w.scene().Templates().front(), {}, {}, &a);
                   },
                   {"a1", "a2", "b", "c", "t", "d"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComponentOrder, StartCreatesInSceneOrderWhateverTheOrderOfMaking) {
  Build();
  w.Start();
  EXPECT_THAT(Of("Create"), ElementsAre("a1", "a2", "b", "c", "d"));
}

// Start after a walk: what the hooks of Start make and remove is taken into account, as if
// no walk had been made before.
TEST_F(ComponentOrder, StartAfterAWalkFollowsWhatItsHooksChange) {
  Build();
  Walk();
  SceneObject& tpl = *w.scene().Templates().front();
  CoreProbe& a1 = *a->GetComponent<CoreProbe>();
  a1.onCreate = [&](CoreProbe&) {
    w.scene().DestroyImmediate(*b);
    host::scene::Instantiate(tpl, {}, {});
  };
  w.Start();
  EXPECT_THAT(Of("Create"), ElementsAre("a1", "t", "a2", "d"));
  w.Step();
  // The copy was brought live as it was made, before Start brought the others live.
  EXPECT_THAT(Of("FirstFrame"), ElementsAre("t", "a1", "a2", "d"));
}

}  // namespace
