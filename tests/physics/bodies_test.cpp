// Rigid bodies: forces and torques in the plain force mode, gravity, velocities, kinematic
// bodies following their objects, and poses written back after each step.
#include <cmath>

#include "tests/physics/physics_fixture.h"

namespace physics_test {
namespace {

using host::Vec3;

// Checks how rigid bodies move under forces, torques, velocities, gravity and drag, and how they
// stay in step with their scene objects. Each test builds objects with colliders and bodies,
// starts the world, runs whole physics steps and then compares velocities, positions or query hits
// with values worked out by hand. Expected numbers rest on a step of 0.02 seconds, so a speed of 5
// over 10 steps covers 1 unit. Setup done before the start and changes made during play are both
// covered, since bodies and colliders may appear, move or vanish at either time.
class Bodies : public PhysicsFixture {};

// The expected velocity is force / mass x 0.02: for the first case 10 / 2 x 0.02 = 0.1.
struct ForceCase {
  Vec3 force;
  float mass;
  Vec3 expected;
};

TEST_F(Bodies, AForceChangesVelocityByForceOverMassTimesOneStep) {
  const ForceCase cases[] = {
      {{10, 0, 0}, 2, {0.1f, 0, 0}},
      {{0, 0, -4}, 0.5f, {0, 0, -0.16f}},
      {{3, 6, 9}, 3, {0.02f, 0.04f, 0.06f}},
  };
  std::vector<engine::RigidBody*> bodies;
  for (const ForceCase& c : cases) {
    // Bodies stand 10 units apart so that no contact disturbs the velocities being measured.
    auto& o = Obj("Body", {static_cast<float>(bodies.size()) * 10, 0, 0});
    Sphere(o);
    bodies.push_back(&Body(o, c.mass));
  }
  w.Start();
  for (size_t i = 0; i < bodies.size(); ++i) bodies[i]->AddForce(cases[i].force);
  Steps(1);
  for (size_t i = 0; i < bodies.size(); ++i) {
    const Vec3 v = bodies[i]->Velocity();
    EXPECT_NEAR(v.x, cases[i].expected.x, 1e-6f) << "case " << i;
    EXPECT_NEAR(v.y, cases[i].expected.y, 1e-6f) << "case " << i;
    EXPECT_NEAR(v.z, cases[i].expected.z, 1e-6f) << "case " << i;
  }
  // The force acted over that one step only.
  Steps(3);
  EXPECT_NEAR(bodies[0]->Velocity().x, 0.1f, 1e-6f);
}

TEST_F(Bodies, ForcesAddedBetweenStepsAddUpAndWaitForTheNextStep) {
  auto& o = Obj("Body");
  Sphere(o);
  auto& b = Body(o, 2);
  w.Start();
  b.AddForce({5, 0, 0});
  b.AddForce({5, 0, 0});
  // Half a step's time only accumulates, so the velocity is still zero. The second half completes
  // one step, and both forces act in it together: (5 + 5) / 2 x 0.02 = 0.1.
  w.Step(0.01f);  // no physics step yet
  EXPECT_EQ(b.Velocity().x, 0.0f);
  w.Step(0.01f);
  EXPECT_NEAR(b.Velocity().x, 0.1f, 1e-6f);
}

TEST_F(Bodies, AForceOnABodyMadeThisFrameActsAtTheNextStep) {
  w.Start();
  auto& o = Obj("Pickup", {0, 3, 0});
  Sphere(o, 0.2f);
  auto& b = Body(o, 1);
  // The body was created after the start and has not been through a step yet, so the force has to
  // be kept until it has: 50 / 1 x 0.02 = 1.
  b.AddForce({0, 50, 0});
  Steps(1);
  EXPECT_NEAR(b.Velocity().y, 1.0f, 1e-6f);
  EXPECT_GT(o.Position().y, 3.0f);
}

struct TorqueCase {
  const char* shape;
  float mass;
  Vec3 size;  // box size, or radius in x for a sphere
  // Moment of inertia about x, the only axis the test turns the bodies around.
  float inertiaX;
};

TEST_F(Bodies, ATorqueChangesSpinThroughTheInverseInertiaOverOneStep) {
  const TorqueCase cases[] = {
      {"sphere", 2, {0.5f, 0, 0}, 0.4f * 2 * 0.25f},                 // 2/5 m r^2
      {"box", 6, {1, 2, 3}, 6.0f / 12.0f * (2 * 2 + 3 * 3)},           // m/12 (y^2 + z^2)
      {"cube", 1, {0.5f, 0.5f, 0.5f}, 1.0f / 12.0f * (0.25f + 0.25f)},
  };
  std::vector<engine::RigidBody*> bodies;
  for (const TorqueCase& c : cases) {
    auto& o = Obj(c.shape, {static_cast<float>(bodies.size()) * 10, 0, 0});
    if (std::string(c.shape) == "sphere") Sphere(o, c.size.x);
    else Box(o, c.size);
    bodies.push_back(&Body(o, c.mass));
  }
  w.Start();
  for (auto* b : bodies) b->AddTorque({0.2f, 0, 0});
  Steps(1);
  for (size_t i = 0; i < bodies.size(); ++i) {
    // Torque x step / inertia: the sphere's inertia is 0.2, giving 0.2 x 0.02 / 0.2 = 0.02, while
    // the box's 6.5 gives about 0.0006. The spread is why the tolerance below is relative.
    const float expected = 0.2f * kStep / cases[i].inertiaX;
    EXPECT_NEAR(bodies[i]->AngularVelocity().x, expected, expected * 1e-4f) << cases[i].shape;
    EXPECT_NEAR(bodies[i]->AngularVelocity().y, 0, 1e-6f) << cases[i].shape;
  }
}

TEST_F(Bodies, GravityPullsOnlyBodiesThatUseIt) {
  auto& falling = Obj("Falling", {0, 10, 0});
  Sphere(falling);
  auto& fb = Body(falling, 1, true);
  auto& floating = Obj("Floating", {5, 10, 0});
  Sphere(floating);
  auto& nb = Body(floating, 1, false);
  w.Start();
  Steps(10);
  // Ten steps last 0.2 seconds, so the speed is about -1.96. The floating body is compared exactly
  // because nothing at all should have acted on it.
  EXPECT_NEAR(fb.Velocity().y, -9.81f * 0.2f, 1e-4f);
  EXPECT_LT(falling.Position().y, 10.0f);
  EXPECT_EQ(nb.Velocity().y, 0.0f);
  EXPECT_EQ(floating.Position().y, 10.0f);
}

TEST_F(Bodies, ABodyComesToRestOnStaticGround) {
  // The ground is 1 high and centred at -0.5, so its top lies at y = 0 and a crate of height 1
  // rests with its centre at 0.5.
  auto& ground = Obj("Ground", {0, -0.5f, 0});
  Box(ground, {20, 1, 20});
  auto& crate = Obj("Crate", {0, 3, 0});
  Box(crate, {1, 1, 1});
  auto& b = Body(crate, 1, true);
  w.Start();
  Steps(150);
  EXPECT_NEAR(crate.Position().y, 0.5f, 0.05f);
  EXPECT_NEAR(b.Velocity().y, 0.0f, 0.05f);
}

TEST_F(Bodies, ABodyAtRestFallsAsleepAndAForceWakesIt) {
  auto& ground = Obj("Ground", {0, -0.5f, 0});
  Box(ground, {20, 1, 20});
  auto& crate = Obj("Crate", {0, 0.6f, 0});
  Box(crate, {1, 1, 1});
  auto& b = Body(crate, 1, true);
  w.Start();
  Steps(250);  // 5 seconds
  EXPECT_FALSE(b.IsAwake());
  b.AddForce({0, 0, 100});
  Steps(1);
  EXPECT_TRUE(b.IsAwake());
  // The force alone would give 100 / 1 x 0.02 = 2; the lower bound leaves room for friction with
  // the ground.
  EXPECT_GT(b.Velocity().z, 1.0f);
}

TEST_F(Bodies, SetVelocityReplacesTheVelocityAndMovesTheBody) {
  auto& o = Obj("Body");
  Sphere(o);
  auto& b = Body(o, 1);
  b.SetVelocity({1, 0, 0});  // before the body is simulated
  w.Start();
  Steps(1);
  EXPECT_NEAR(b.Velocity().x, 1.0f, 1e-6f);
  b.SetVelocity({0, 0, 2});
  EXPECT_EQ(b.Velocity(), Vec3(0, 0, 2));
  Steps(5);
  // The single step at speed 1 gave x = 0.02, and replacing the velocity stopped that motion. Five
  // steps at speed 2 then give z = 0.2.
  EXPECT_NEAR(o.Position().x, 0.02f, 1e-5f);
  EXPECT_NEAR(o.Position().z, 0.2f, 1e-5f);
}

TEST_F(Bodies, MovingADynamicBodysObjectTeleportsItAndKeepsItsVelocity) {
  auto& o = Obj("Pickup");
  Sphere(o, 0.2f);
  auto& b = Body(o, 1);
  b.SetVelocity({1, 0, 0});
  w.Start();
  Steps(1);
  o.SetPosition({10, 5, 0});
  Steps(1);
  // The jump to 10 is followed by one ordinary step at speed 1, adding 0.02. The jump must not be
  // read as motion, which would mean a speed of about 500.
  EXPECT_NEAR(o.Position().x, 10.02f, 1e-4f);
  EXPECT_NEAR(o.Position().y, 5.0f, 1e-5f);
  EXPECT_NEAR(b.Velocity().x, 1.0f, 1e-6f);
}

TEST_F(Bodies, AKinematicBodyFollowsItsObjectAndIgnoresForcesAndGravity) {
  auto& digger = Obj("Digger", {0, 1, 0});
  Box(digger);
  auto& b = Body(digger, 1, true, true);
  w.Start();
  b.AddForce({100, 0, 0});
  Steps(5);
  EXPECT_EQ(digger.Position(), Vec3(0, 1, 0));
  digger.SetPosition({4, 1, 0});
  Steps(1);
  EXPECT_EQ(digger.Position(), Vec3(4, 1, 0));
  EXPECT_TRUE(Finds({4, 1, 0}, 0.1f, *digger.GetComponent<engine::BoxCollider>()));
}

TEST_F(Bodies, AKinematicBodyAppearingBesideABodyHasNoVelocityAndDoesNotFlingIt) {
  auto& ball = Obj("Ball", {50, 0, 0});
  Sphere(ball, 0.5f);
  auto& bb = Body(ball, 1);
  w.Start();
  Steps(1);
  // The ball reaches from 50 to 50.5 and the wall starts at 50.5. Were its first placement taken
  // as a move from the origin, the wall would have a speed of 51 / 0.02 = 2550 and would throw the
  // ball away.
  auto& wall = Obj("Wall", {51, 0, 0});  // touching the ball
  Box(wall, {1, 1, 1});
  auto& wb = Body(wall, 1, false, true);
  Steps(1);
  EXPECT_LT(wb.Velocity().Magnitude(), 1e-3f);  // it has not moved since it appeared
  Steps(1);
  EXPECT_LT(bb.Velocity().Magnitude(), 1.0f);
}

TEST_F(Bodies, AKinematicBodyPushesADynamicOne) {
  auto& pusher = Obj("Pusher", {0, 0, 0});
  Box(pusher, {1, 1, 1});
  Body(pusher, 1, false, true);
  auto& ball = Obj("Ball", {1.2f, 0, 0});
  Sphere(ball, 0.5f);
  Body(ball, 1);
  w.Start();
  // The pusher moves 0.04 per step, a speed of 2, and closes the 0.2 gap to the ball in about five
  // steps. Small moves matter, as one big jump would not push through contact. It ends with its
  // face at 1.5.
  for (int i = 1; i <= 25; ++i) {
    pusher.SetPosition({0.04f * static_cast<float>(i), 0, 0});
    Steps(1);
  }
  EXPECT_GT(ball.Position().x, 1.3f);
}

TEST_F(Bodies, ChildCollidersMoveWithTheirBodyAndCenterOffsetsHold) {
  auto& root = Obj("Coin", {0, 0, 0});
  auto& b = Body(root, 1);
  auto& part = Obj("Part", {0, 0, 0}, &root);
  auto& box = Box(part, {1, 1, 1});
  // The offset belongs to the collider, so queries must find the box at y = 2 although its object
  // stays at y = 0.
  box.center = {0, 2, 0};
  w.Start();
  EXPECT_TRUE(Finds({0, 2, 0}, 0.1f, box));
  b.SetVelocity({5, 0, 0});
  Steps(10);  // 1 unit along x
  EXPECT_NEAR(root.Position().x, 1.0f, 1e-4f);
  EXPECT_NEAR(part.Position().x, 1.0f, 1e-4f);
  EXPECT_TRUE(Finds({1, 2, 0}, 0.1f, box));
  EXPECT_FALSE(Finds({0, 2, 0}, 0.1f, box));
  EXPECT_EQ(box.AttachedBody(), &b);
}

TEST_F(Bodies, AColliderMovedUnderABodyGoesWithIt) {
  auto& cart = Obj("Cart", {0, 0, 0});
  auto& b = Body(cart, 1);
  auto& load = Obj("Load", {0, 2, 0});
  auto& box = Box(load);
  w.Start();
  Steps(1);
  load.SetParent(&cart, true);
  b.SetVelocity({5, 0, 0});
  Steps(10);
  EXPECT_EQ(box.AttachedBody(), &b);
  EXPECT_NEAR(load.Position().x, 1.0f, 1e-4f);
  EXPECT_TRUE(Finds({1, 2, 0}, 0.1f, box));
  // The load's place relative to the cart is x = 0 but its world place is x = 1. Keeping the world
  // place leaves it at 1, while the cart drives on without it during the next steps.
  load.SetParent(nullptr, true);  // static again, where it was left
  Steps(5);
  EXPECT_TRUE(Finds({1, 2, 0}, 0.1f, box));
  EXPECT_EQ(box.AttachedBody(), nullptr);
}

TEST_F(Bodies, FreezeRotationKeepsTheBodyFromSpinning) {
  auto& o = Obj("Body");
  Box(o);
  auto& b = Body(o, 1);
  b.freezeRotation = true;
  w.Start();
  b.AddTorque({10, 0, 0});
  Steps(3);
  EXPECT_EQ(b.AngularVelocity(), Vec3());
  EXPECT_EQ(o.Rotation(), host::Quat::Identity());
}

TEST_F(Bodies, AMassOfZeroOrLessIsTreatedAsTinyRatherThanDividingByZero) {
  std::vector<engine::RigidBody*> bodies;
  for (float mass : {0.0f, -3.0f}) {
    auto& o = Obj("Body", {static_cast<float>(bodies.size()) * 10, 0, 0});
    Sphere(o);
    bodies.push_back(&Body(o, mass));
  }
  w.Start();
  for (auto* b : bodies) {
    EXPECT_GT(b->Mass(), 0.0f);
    // The force is tiny because the substitute mass is tiny too; the expected velocity is computed
    // from the mass read back, not from an assumed value.
    b->AddForce({1e-7f, 0, 0});
  }
  Steps(1);
  for (auto* b : bodies) {
    EXPECT_TRUE(std::isfinite(b->Velocity().x));
    EXPECT_NEAR(b->Velocity().x, 1e-7f / b->Mass() * kStep, 1e-6f);
  }
}

TEST_F(Bodies, NonFiniteForcesVelocitiesAndPlacesAreRefused) {
  auto& o = Obj("Body");
  Sphere(o);
  auto& b = Body(o, 1);
  auto& piece = Obj("Piece", {5, 0, 0});
  auto& box = Box(piece);
  w.Start();
  // A good velocity is set first, so that each refused call can be seen to leave it alone. The
  // later vector with NaN in y is refused whole: its x of 0 does not replace the 1.
  b.SetVelocity({1, 0, 0});
  b.AddForce({NAN, 0, 0});
  b.AddTorque({0, INFINITY, 0});
  b.SetVelocity({0, NAN, 0});
  b.SetAngularVelocity({INFINITY, 0, 0});
  Steps(1);
  EXPECT_NEAR(b.Velocity().x, 1.0f, 1e-6f);
  EXPECT_EQ(b.AngularVelocity(), Vec3());
  EXPECT_TRUE(std::isfinite(o.Position().x));
  // An object moved to NaN keeps its collider at its last place; queries go on working.
  piece.SetPosition({NAN, 0, 0});
  // No step runs between the move and the query, so queries must take up moved objects themselves.
  EXPECT_TRUE(Finds({5, 0, 0}, 0.1f, box));
  Steps(2);
  piece.SetPosition({7, 0, 0});
  EXPECT_TRUE(Finds({7, 0, 0}, 0.1f, box));
}

TEST_F(Bodies, DragSlowsByItsShareEachStep) {
  auto& o = Obj("Body");
  Sphere(o);
  auto& b = Body(o, 1);
  b.drag = 5;  // 1 - 5 x 0.02 = 0.9 per step
  w.Start();
  b.SetVelocity({1, 0, 0});
  Steps(2);
  EXPECT_NEAR(b.Velocity().x, 0.81f, 1e-4f);
}

TEST_F(Bodies, ADeactivatedBodyStopsAndResumesWithItsVelocity) {
  auto& o = Obj("Body");
  Sphere(o);
  auto& b = Body(o, 1);
  w.Start();
  b.SetVelocity({1, 0, 0});
  Steps(5);
  const float x = o.Position().x;
  o.SetActive(false);
  Steps(5);
  // Exact equality holds because an inactive body is not stepped at all; on resuming, five steps
  // at the kept speed of 1 add 0.1.
  EXPECT_EQ(o.Position().x, x);
  EXPECT_FALSE(b.InSimulation());
  o.SetActive(true);
  Steps(5);
  EXPECT_NEAR(o.Position().x, x + 0.1f, 1e-4f);
}

TEST_F(Bodies, ASwitchedOffGroundLetsBodiesFallThrough) {
  auto& ground = Obj("Ground", {0, -0.5f, 0});
  auto& groundBox = Box(ground, {20, 1, 20});
  auto& crate = Obj("Crate", {0, 1, 0});
  Box(crate);
  Body(crate, 1, true);
  w.Start();
  // Switched off after the start, so the collider must be taken out of a running simulation. In
  // 1.2 seconds of free fall the crate drops about 7 units, well past the -2 checked.
  groundBox.SetEnabled(false);
  Steps(60);
  EXPECT_LT(crate.Position().y, -2.0f);
}

TEST_F(Bodies, ABodyAddedDuringPlayTakesOverTheCollidersBelowIt) {
  auto& o = Obj("Piece", {0, 0, 0});
  auto& box = Box(o);
  w.Start();
  Steps(1);
  EXPECT_EQ(box.AttachedBody(), nullptr);
  // The box was static until now; adding the body must move it over, or the query at z = 1 would
  // miss it.
  auto& b = Body(o, 1);
  b.SetVelocity({0, 0, 5});
  Steps(10);
  EXPECT_EQ(box.AttachedBody(), &b);
  EXPECT_NEAR(o.Position().z, 1.0f, 1e-4f);
  EXPECT_TRUE(Finds({0, 0, 1}, 0.1f, box));
  // Without the body the collider is static again, where the body left it.
  w.scene().DestroyImmediate(o);
  auto& p = Obj("Other", {0, 0, 0});
  auto& pb = Body(p, 1);
  auto& child = Obj("Child", {0, 0, 0}, &p);
  Box(child);
  Steps(1);
  // The step before has already simulated the body with its child's collider. Losing its only
  // collider must not stop the body: 1 x 5 x 0.02 = 0.1.
  w.scene().DestroyImmediate(child);
  pb.SetVelocity({1, 0, 0});
  Steps(5);
  EXPECT_NEAR(p.Position().x, 0.1f, 1e-4f);
}

}  // namespace
}  // namespace physics_test
