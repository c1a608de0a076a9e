// Trigger volumes marked out of reach: outside the Bullet world (the step and the ray casts
// do not see them) while the sphere queries still find them, and back in the world, with
// their zone events, once in reach again.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/physics/physics_fixture.h"

namespace physics_test {
namespace {

// Counts the zone entries its object receives.
class ReachEntries : public host::Component {
 public:
  void OnZoneEnter(host::Collider& other) override { entered.push_back(other.Object().Name()); }
  static void Reflect(host::TypeBuilder<ReachEntries>&) {}
  std::vector<std::string> entered;
};
HOST_REGISTER_COMPONENT(ReachEntries)

// A locked corner of the world: a root with a trigger and a solid collider, a pad with a
// trigger and a hidden one below it; a digger with a kinematic body and a trigger of its own,
// far away.
class Reach : public PhysicsFixture {
 protected:
  void SetUp() override {
    corner = &Obj("Corner", {20, 0, 0});
    outline = &Box(*corner, {4, 2, 4}, true);
    solid = &Box(*corner, {4, 0.5f, 4});
    solid->center = {0, -1, 0};
    pad = &Obj("Pad", {21, 0, 0}, corner);
    padZone = &Box(*pad, {1, 1, 1}, true);
    later = &Obj("Later", {19, 0, 0}, corner);
    laterZone = &Box(*later, {1, 1, 1}, true);
    later->SetActive(false);
    digger = &Obj("Digger", {0, 0, 0});
    Box(*digger, {0.5f, 0.5f, 0.5f});
    Body(*digger, 1, false, true);
    host::SceneObject& reachObj = Obj("Reach", {0, 0, 0}, digger);
    bodyZone = &Box(reachObj, {0.5f, 0.5f, 0.5f}, true);
    entries = &w.Add<ReachEntries>(*digger);
    w.Start();
    Steps(1);
    physics = engine::PhysicsWorld::Current();
    physics->KeepZonesOutOfReach(true);
    inWorld = physics->ObjectsInWorld();
  }

  host::SceneObject* corner = nullptr;
  host::SceneObject* pad = nullptr;
  engine::BoxCollider* outline = nullptr;
  engine::BoxCollider* solid = nullptr;
  engine::BoxCollider* padZone = nullptr;
  host::SceneObject* later = nullptr;
  engine::BoxCollider* laterZone = nullptr;
  host::SceneObject* digger = nullptr;
  engine::BoxCollider* bodyZone = nullptr;
  ReachEntries* entries = nullptr;
  engine::PhysicsWorld* physics = nullptr;
  int inWorld = 0;

  void MarkCornerAndPad(bool outOfReach) {
    host::physics::SetZonesOutOfReach(*corner, outOfReach);
    host::physics::SetZonesOutOfReach(*pad, outOfReach);
  }
};

TEST_F(Reach, ZonesOutOfReachLeaveTheWorldButQueriesStillFindThem) {
  host::physics::SetZonesOutOfReach(*corner, true);
  EXPECT_EQ(physics->ZonesOutOfReach(), 1) << "the object's own trigger, not its children's";
  EXPECT_FALSE(physics->KeptOutOfReach(*padZone));
  host::physics::SetZonesOutOfReach(*pad, true);
  EXPECT_EQ(physics->ZonesOutOfReach(), 2);
  EXPECT_EQ(physics->ObjectsInWorld(), inWorld - 2);
  EXPECT_TRUE(physics->KeptOutOfReach(*outline));
  EXPECT_TRUE(physics->KeptOutOfReach(*padZone));
  EXPECT_FALSE(physics->KeptOutOfReach(*solid)) << "solid colliders stay: rays must hit them";
  EXPECT_TRUE(Finds({21, 0, 0}, 0.2f, *padZone));
  EXPECT_TRUE(Finds({20, 0, 0}, 0.2f, *outline));

  host::physics::SetZonesOutOfReach(*digger, true);
  EXPECT_FALSE(physics->KeptOutOfReach(*bodyZone)) << "a body's trigger moves with it: never out of reach";

  // Shown while out of reach: it takes the mark it has; moved: it is found where it is now.
  host::physics::SetZonesOutOfReach(*later, true);
  EXPECT_FALSE(physics->KeptOutOfReach(*laterZone)) << "hidden: not placed anywhere";
  later->SetActive(true);
  later->SetPosition({18, 0, 5});
  Steps(1);
  EXPECT_TRUE(physics->KeptOutOfReach(*laterZone));
  EXPECT_TRUE(Finds({18, 0, 5}, 0.2f, *laterZone));
  EXPECT_FALSE(Finds({19, 0, 0}, 0.2f, *laterZone));
  EXPECT_EQ(physics->ObjectsInWorld(), inWorld - 2);

  MarkCornerAndPad(false);
  host::physics::SetZonesOutOfReach(*later, false);
  EXPECT_EQ(physics->ZonesOutOfReach(), 0);
  EXPECT_EQ(physics->ObjectsInWorld(), inWorld + 1) << "the one shown meanwhile is in as well";
}

TEST_F(Reach, BackInReachAZoneReportsAgain) {
  MarkCornerAndPad(true);
  MarkCornerAndPad(false);
  digger->SetPosition({21, 0, 0});
  Steps(2);
  const auto& in = entries->entered;
  EXPECT_EQ(std::count(in.begin(), in.end(), "Corner"), 1) << "the outline";
  EXPECT_EQ(std::count(in.begin(), in.end(), "Pad"), 1);
}

// The marks are always kept, but only acted on while the world keeps zones out of reach.
TEST_F(Reach, MarksWaitForTheWorldToKeepZonesOut) {
  physics->KeepZonesOutOfReach(false);
  MarkCornerAndPad(true);
  EXPECT_EQ(physics->ZonesOutOfReach(), 0);
  EXPECT_EQ(physics->ObjectsInWorld(), inWorld);
  physics->KeepZonesOutOfReach(true);
  EXPECT_EQ(physics->ZonesOutOfReach(), 2);
  EXPECT_EQ(physics->ObjectsInWorld(), inWorld - 2);
  physics->KeepZonesOutOfReach(false);
  EXPECT_EQ(physics->ZonesOutOfReach(), 0);
  EXPECT_EQ(physics->ObjectsInWorld(), inWorld);
}

TEST_F(Reach, DestroyingAZoneOutOfReachLeavesNothingBehind) {
  MarkCornerAndPad(true);
  w.scene().DestroyImmediate(*corner);
  EXPECT_EQ(physics->ZonesOutOfReach(), 0);
  EXPECT_TRUE(All({20, 0, 0}, 3).empty());
}

}  // namespace
}  // namespace physics_test
