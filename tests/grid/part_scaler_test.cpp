// Debris bursts: the single push after 0.05 s, the slowing, and the shrinking.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/grid/grid_fakes.h"
#include "tests/support/test_world.h"
#include "world/part_scaler.h"

namespace {

using host::Ref;
using host::SceneObject;
using host::Vec3;
using gridtest::FakeBody;

struct Burst {
  game::PartScaler* scaler = nullptr;
  std::vector<FakeBody*> parts;
};

Burst MakeBurst(TestWorld& w, int parts, float speed, float delay) {
  Burst b;
  SceneObject& root = w.Create("Burst");
  b.scaler = &w.Add<game::PartScaler>(root);
  std::vector<Ref<host::RigidBody>> list;
  for (int i = 0; i < parts; ++i) {
    SceneObject& part = w.Create("Part" + std::to_string(i), &root);
    b.parts.push_back(&w.Add<FakeBody>(part));
    list.emplace_back(b.parts.back());
  }
  w.Field<std::vector<Ref<host::RigidBody>>>(*b.scaler, "_partsList") = list;
  w.Field<float>(*b.scaler, "_rescaleSpeed") = speed;
  w.Field<float>(*b.scaler, "_rescaleDelay") = delay;
  w.Field<float>(*b.scaler, "_minForce") = 10;
  w.Field<float>(*b.scaler, "_maxForce") = 20;
  w.Field<float>(*b.scaler, "_minTorque") = -3;
  w.Field<float>(*b.scaler, "_maxTorque") = 3;
  return b;
}

TEST(PartScaler, StartsWithTheFixedPushDelay) {
  TestWorld w;
  Burst b = MakeBurst(w, 1, 1, 1);
  EXPECT_FLOAT_EQ(w.Field<float>(*b.scaler, "_initTimer"), 0.05f);
}

TEST(PartScaler, PushesOnceAfterFiftyMilliseconds) {
  TestWorld w;
  Burst b = MakeBurst(w, 3, 0.1f, 10);
  w.Start();
  // Frames of 0.02 s: the timer is at 0.01 after two frames and runs out in the third.
  w.Step(0.02f, 2);
  for (FakeBody* p : b.parts) EXPECT_TRUE(p->forces.empty());
  w.Step(0.02f);
  for (FakeBody* p : b.parts) {
    ASSERT_EQ(p->forces.size(), 1u);
    ASSERT_EQ(p->torques.size(), 1u);
    EXPECT_EQ(p->forces[0].x, 0);
    EXPECT_EQ(p->forces[0].z, 0);
    EXPECT_GE(p->forces[0].y, 10);
    EXPECT_LE(p->forces[0].y, 20);
    // The spin is about the world x axis only.
    EXPECT_GE(p->torques[0].x, -3);
    EXPECT_LE(p->torques[0].x, 3);
    EXPECT_EQ(p->torques[0].y, 0);
    EXPECT_EQ(p->torques[0].z, 0);
  }
  w.Step(0.02f, 30);
  for (FakeBody* p : b.parts) EXPECT_EQ(p->forces.size(), 1u);
}

TEST(PartScaler, SlowsLinearlyKeepingTheDirectionThenShrinks) {
  TestWorld w;
  Burst b = MakeBurst(w, 2, 2.0f, 1.0f);
  b.parts[0]->velocity = Vec3(3, 0, 4);     // speed 5: slowed by 0.5 per frame of 0.25 s
  b.parts[1]->velocity = Vec3(0, -0.3f, 0);  // below one frame's step: stops dead
  w.Start();
  w.Step(0.25f);
  EXPECT_TRUE(b.parts[0]->velocity == Vec3(2.7f, 0, 3.6f));
  EXPECT_TRUE(b.parts[1]->velocity.ExactlyEquals(Vec3::Zero()));
  EXPECT_TRUE(b.parts[0]->Object().LocalScale().ExactlyEquals(Vec3::One()));

  // Three more frames use up the 1 s delay; the scale is untouched until the frame after.
  w.Step(0.25f, 3);
  EXPECT_TRUE(b.parts[0]->velocity == Vec3(1.8f, 0, 2.4f));
  EXPECT_TRUE(b.parts[0]->Object().LocalScale().ExactlyEquals(Vec3::One()));
  w.Step(0.25f);
  EXPECT_TRUE(b.parts[0]->velocity == Vec3(1.8f, 0, 2.4f));  // no longer slowed
  const float shrunk = 1.0f - 0.5f / std::sqrt(3.0f);       // a step of 0.5 toward zero
  EXPECT_TRUE(b.parts[0]->Object().LocalScale() == Vec3(shrunk, shrunk, shrunk));
  // Within one step of zero the scale becomes exactly zero, and the part stays in the scene.
  w.Step(0.25f, 4);
  EXPECT_TRUE(b.parts[0]->Object().LocalScale().ExactlyEquals(Vec3::Zero()));
  EXPECT_TRUE(b.parts[0]->Object().ActiveInScene());
}

TEST(PartScaler, WithNoDelayItShrinksFromTheFirstFrameBeforeThePush) {
  TestWorld w;
  Burst b = MakeBurst(w, 1, 1.0f, 0.0f);
  b.parts[0]->velocity = Vec3(1, 0, 0);
  w.Start();
  w.Step(0.02f);
  EXPECT_TRUE(b.parts[0]->forces.empty());
  const Vec3 scale = b.parts[0]->Object().LocalScale();
  EXPECT_LT(scale.x, 1.0f);
  EXPECT_TRUE(scale == Vec3::One() * (1.0f - 0.02f / std::sqrt(3.0f)));
  EXPECT_TRUE(b.parts[0]->velocity.ExactlyEquals(Vec3(1, 0, 0)));  // never slowed
  w.Step(0.02f, 2);
  EXPECT_EQ(b.parts[0]->forces.size(), 1u);
}

TEST(PartScaler, EmptyOrDestroyedPartsAreHarmless) {
  TestWorld w;
  [[maybe_unused]] Burst empty = MakeBurst(w, 0, 1, 0.1f);
  Burst gone = MakeBurst(w, 2, 1, 0.1f);
  host::scene::DestroyImmediate(gone.parts[0]->Object());
  w.Start();
  w.Step(0.02f, 20);
  EXPECT_EQ(gone.parts[1]->forces.size(), 1u);
  EXPECT_TRUE(gone.parts[1]->Object().LocalScale().x < 1.0f);
}

}  // namespace
