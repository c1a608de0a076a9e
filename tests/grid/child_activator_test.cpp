// Switching on an object's children: the staged sequence and the random picks.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/test_world.h"
#include "world/child_activator.h"

namespace {

using host::SceneObject;

struct Activator {
  SceneObject* parent = nullptr;
  game::ChildActivator* component = nullptr;
  std::vector<SceneObject*> children;
};

Activator MakeActivator(TestWorld& w, int children) {
  Activator a;
  a.parent = &w.Create("Activator");
  for (int i = 0; i < children; ++i) {
    SceneObject& child = w.Create("Child" + std::to_string(i), a.parent);
    child.SetActive(false);
    a.children.push_back(&child);
  }
  a.component = &w.Add<game::ChildActivator>(*a.parent);
  return a;
}

int ActiveCount(const Activator& a) {
  int n = 0;
  for (const SceneObject* c : a.children) n += c->ActiveSelf() ? 1 : 0;
  return n;
}

// Steps frame by frame and notes, per child, the first frame after which it was on.
std::vector<int> FramesOfActivation(TestWorld& w, const Activator& a, float dt, int frames) {
  std::vector<int> at(a.children.size(), -1);
  for (int f = 1; f <= frames; ++f) {
    w.Step(dt);
    for (size_t i = 0; i < a.children.size(); ++i)
      if (at[i] < 0 && a.children[i]->ActiveSelf()) at[i] = f;
  }
  return at;
}

TEST(ChildActivatorSequence, FiveChildrenComeOnAtTheirTimes) {
  TestWorld w;
  Activator a = MakeActivator(w, 5);
  w.Field<float>(*a.component, "_activationStartDelay") = 1.0f;
  w.Field<float>(*a.component, "_activationDelay") = 0.5f;
  w.Start();
  // Frames of 0.125 s: 1.0 s is frame 8, then one child every 4 frames.
  EXPECT_EQ(FramesOfActivation(w, a, 0.125f, 40), (std::vector<int>{8, 12, 16, 20, 24}));
  EXPECT_EQ(w.Field<int>(*a.component, "_childIndex"), 5);
}

TEST(ChildActivatorSequence, LatenessIsNotCarriedOver) {
  TestWorld w;
  Activator a = MakeActivator(w, 5);
  w.Field<float>(*a.component, "_activationStartDelay") = 1.0f;
  w.Field<float>(*a.component, "_activationDelay") = 0.5f;
  w.Start();
  // Frames of 0.3 s: the first child at 1.2 s; each interval then starts from that frame,
  // so children come every 0.6 s (2 frames), not on the 0.5 s grid.
  EXPECT_EQ(FramesOfActivation(w, a, 0.3f, 20), (std::vector<int>{4, 6, 8, 10, 12}));
}

TEST(ChildActivatorSequence, NonPositiveDelays) {
  struct Case {
    float startDelay, delay;
    int activeAtEnd;
  };
  const Case cases[] = {
      {0.0f, 0.5f, 0},   // no start delay: the sequence never starts
      {-1.0f, 0.5f, 0},
      {0.5f, 0.0f, 1},   // no interval: only the first child
      {0.5f, -2.0f, 1},
  };
  for (const Case& c : cases) {
    TestWorld w;
    Activator a = MakeActivator(w, 3);
    w.Field<float>(*a.component, "_activationStartDelay") = c.startDelay;
    w.Field<float>(*a.component, "_activationDelay") = c.delay;
    w.Start();
    w.Step(0.1f, 50);
    EXPECT_EQ(ActiveCount(a), c.activeAtEnd) << c.startDelay << " / " << c.delay;
    if (c.activeAtEnd == 1) {
      EXPECT_TRUE(a.children[0]->ActiveSelf());
    }
  }
}

TEST(ChildActivatorSequence, RunsOutQuietlyWhenChildrenAreUsedUp) {
  TestWorld w;
  Activator a = MakeActivator(w, 2);
  w.Field<float>(*a.component, "_activationStartDelay") = 0.25f;
  w.Field<float>(*a.component, "_activationDelay") = 0.25f;
  w.Start();
  w.Step(0.125f, 40);
  EXPECT_EQ(ActiveCount(a), 2);
  EXPECT_EQ(w.Field<int>(*a.component, "_childIndex"), 2);
  // The timer ran out with no child left and was not reset.
  EXPECT_LE(w.Field<float>(*a.component, "_activationTimer"), 0.0f);
}

TEST(ChildActivatorRandom, PicksDistinctChildrenAtTheFirstFrame) {
  struct Case {
    int children, count, expectedOn;
  };
  const Case cases[] = {
      {5, 0, 0},
      {5, 3, 3},
      {5, 5, 5},
      {5, 8, 5},  // more than there are: every child, and the picks stop
      {0, 2, 0},
      {4, -1, 0},
  };
  for (const Case& c : cases) {
    TestWorld w;
    Activator a = MakeActivator(w, c.children);
    w.Field<bool>(*a.component, "_randomActivationEnabled") = true;
    w.Field<int>(*a.component, "_randomChildCount") = c.count;
    w.Field<float>(*a.component, "_activationStartDelay") = 0.1f;
    w.Field<float>(*a.component, "_activationDelay") = 0.1f;
    w.Start();
    w.Step(0.05f);
    EXPECT_EQ(ActiveCount(a), c.expectedOn) << c.count << " of " << c.children;
    const auto& left = w.Field<std::vector<host::Ref<SceneObject>>>(*a.component, "_childrenList");
    EXPECT_EQ(static_cast<int>(left.size()), c.children - c.expectedOn);
    for (const auto& r : left) EXPECT_FALSE(r->ActiveSelf());
    // Random mode never runs the sequence afterwards.
    w.Step(0.05f, 20);
    EXPECT_EQ(ActiveCount(a), c.expectedOn) << c.count << " of " << c.children;
  }
}

TEST(ChildActivatorRandom, ChildrenAlreadyOnStayOn) {
  TestWorld w;
  Activator a = MakeActivator(w, 3);
  a.children[1]->SetActive(true);
  w.Field<bool>(*a.component, "_randomActivationEnabled") = true;
  w.Field<int>(*a.component, "_randomChildCount") = 0;
  w.Start();
  w.Step(0.1f, 3);
  EXPECT_TRUE(a.children[1]->ActiveSelf());
  EXPECT_EQ(ActiveCount(a), 1);
}

}  // namespace
