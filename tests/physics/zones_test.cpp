// Zone events: OnZoneEnter / OnZoneExit on both objects when a collider and a trigger
// volume start or stop overlapping, and what happens when either side goes away.
#include <string>
#include <vector>

#include "host/services.h"
#include "tests/physics/physics_fixture.h"

namespace physics_test {

// Records the zone events its object receives as "enter Other" / "exit Other", and can
// destroy the other collider's object when entered.
class ZoneLog : public host::Component {
 public:
  void OnZoneEnter(host::Collider& other) override {
    events.push_back("enter " + other.Object().Name());
    others.push_back(&other);
    if (destroyOtherOnEnter) w->scene().DestroyImmediate(other.Object());
  }
  void OnZoneExit(host::Collider& other) override { events.push_back("exit " + other.Object().Name()); }
  static void Reflect(host::TypeBuilder<ZoneLog>&) {}

  std::vector<std::string> events;
  std::vector<host::Collider*> others;  // the colliders passed on entering
  bool destroyOtherOnEnter = false;
  TestWorld* w = nullptr;
};
HOST_REGISTER_COMPONENT(ZoneLog)

namespace {

using Events = std::vector<std::string>;

// A static trigger zone at the origin and a digger with a collider and a kinematic body,
// starting well outside it.
class Zones : public PhysicsFixture {
 protected:
  void SetUp() override {
    zone = &Obj("Market");
    zoneBox = &Box(*zone, {2, 2, 2}, true);
    zoneLog = &w.Add<ZoneLog>(*zone);
    digger = &Obj("Digger", {10, 0, 0});
    diggerBox = &Box(*digger, {0.5f, 0.5f, 0.5f});
    Body(*digger, 1, false, true);
    diggerLog = &w.Add<ZoneLog>(*digger);
    w.Start();
  }
  void Clear() {
    zoneLog->events.clear();
    diggerLog->events.clear();
  }

  host::SceneObject* zone = nullptr;
  engine::BoxCollider* zoneBox = nullptr;
  ZoneLog* zoneLog = nullptr;
  host::SceneObject* digger = nullptr;
  engine::BoxCollider* diggerBox = nullptr;
  ZoneLog* diggerLog = nullptr;
};

TEST_F(Zones, EnteringAndLeavingTellBothObjectsOnceEach) {
  Steps(3);
  EXPECT_TRUE(diggerLog->events.empty());
  digger->SetPosition({0.5f, 0, 0});
  Steps(1);
  EXPECT_EQ(diggerLog->events, Events{"enter Market"});
  EXPECT_EQ(zoneLog->events, Events{"enter Digger"});
  digger->SetPosition({0.2f, 0.3f, 0});  // still inside
  Steps(5);
  EXPECT_EQ(diggerLog->events, Events{"enter Market"});
  digger->SetPosition({10, 0, 0});
  Steps(1);
  EXPECT_EQ(diggerLog->events, (Events{"enter Market", "exit Market"}));
  EXPECT_EQ(zoneLog->events, (Events{"enter Digger", "exit Digger"}));
}

// Frames shorter than a step take no step, but zones are still brought up to date: what
// moved in or out since the last frame hears of it in this one. A paused game hears nothing.
TEST_F(Zones, FramesWithoutAStepStillSeeEntriesAndExits) {
  w.Step(0.01f);  // the scene's first frame, no step
  digger->SetPosition({0.5f, 0, 0});
  w.Step(0.01f);  // completes a step
  EXPECT_EQ(diggerLog->events, Events{"enter Market"});
  digger->SetPosition({10, 0, 0});
  w.Step(0.005f);  // no step
  EXPECT_EQ(diggerLog->events, (Events{"enter Market", "exit Market"}));
  EXPECT_EQ(zoneLog->events, (Events{"enter Digger", "exit Digger"}));
  digger->SetPosition({0, 0, 0});
  w.Step(0.005f);  // no step
  EXPECT_EQ(diggerLog->events, (Events{"enter Market", "exit Market", "enter Market"}));
  Clear();
  w.engine().SetTimeScale(0);
  digger->SetPosition({10, 0, 0});
  w.Step(0.01f);
  EXPECT_TRUE(diggerLog->events.empty());
  w.engine().SetTimeScale(1);
  w.Step(0.001f);
  EXPECT_EQ(diggerLog->events, Events{"exit Market"});
}

TEST_F(Zones, EachSideIsPassedTheOtherCollider) {
  digger->SetPosition({0, 0, 0});
  Steps(1);
  EXPECT_EQ(diggerLog->others, std::vector<host::Collider*>{zoneBox});
  EXPECT_EQ(zoneLog->others, std::vector<host::Collider*>{diggerBox});
}

TEST_F(Zones, EveryShapePairingEntersAndLeaves) {
  // A capsule digger against a box, a sphere and a capsule zone; a sphere against a box.
  struct Case {
    const char* zoneShape;
    const char* diggerShape;
  };
  const Case cases[] = {{"box", "capsule"}, {"sphere", "capsule"}, {"capsule", "capsule"}, {"box", "sphere"}, {"capsule", "box"}};
  int n = 0;
  for (const Case& c : cases) {
    const float x = 100.0f + 20.0f * static_cast<float>(n++);
    auto& z = Obj(std::string("Zone_") + c.zoneShape, {x, 0, 0});
    if (std::string(c.zoneShape) == "box") Box(z, {2, 2, 2}, true);
    else if (std::string(c.zoneShape) == "sphere") Sphere(z, 1, true);
    else w.Add<engine::CapsuleCollider>(z).isTrigger = true;
    auto& log = w.Add<ZoneLog>(z);
    auto& d = Obj(std::string("Digger_") + c.diggerShape, {x, 0, 5});
    if (std::string(c.diggerShape) == "box") Box(d);
    else if (std::string(c.diggerShape) == "sphere") Sphere(d);
    else w.Add<engine::CapsuleCollider>(d);
    Body(d, 1, false, true);
    Steps(1);
    EXPECT_TRUE(log.events.empty()) << c.zoneShape << " / " << c.diggerShape;
    d.SetPosition({x + 0.3f, 0.2f, 0.3f});
    Steps(1);
    EXPECT_EQ(log.events, Events{"enter " + d.Name()}) << c.zoneShape << " / " << c.diggerShape;
    d.SetPosition({x, 0, 1.6f});  // 1.6 from the zone's centre: clear of every zone
    Steps(1);
    EXPECT_EQ(log.events, (Events{"enter " + d.Name(), "exit " + d.Name()})) << c.zoneShape << " / " << c.diggerShape;
  }
}

TEST_F(Zones, TouchingTheZoneByTheEdgeCounts) {
  digger->SetPosition({1.25f, 0, 0});  // box faces touch at x = 1
  Steps(1);
  EXPECT_EQ(diggerLog->events, Events{"enter Market"});
  digger->SetPosition({1.3f, 0, 0});
  Steps(1);
  EXPECT_EQ(diggerLog->events, (Events{"enter Market", "exit Market"}));
}

TEST_F(Zones, ATriggerSwitchedOffWhileOverlappedSendsExitAndEnterWhenBackOn) {
  digger->SetPosition({0, 0, 0});
  Steps(1);
  Clear();
  zoneBox->SetEnabled(false);
  Steps(1);
  EXPECT_EQ(diggerLog->events, Events{"exit Market"});
  EXPECT_EQ(zoneLog->events, Events{"exit Digger"});
  Steps(3);
  EXPECT_EQ(diggerLog->events, Events{"exit Market"});
  zoneBox->SetEnabled(true);
  Steps(1);
  EXPECT_EQ(diggerLog->events, (Events{"exit Market", "enter Market"}));
}

TEST_F(Zones, AZoneObjectHiddenWhileOverlappedSendsExitToTheDiggerOnly) {
  digger->SetPosition({0, 0, 0});
  Steps(1);
  Clear();
  zone->SetActive(false);
  Steps(1);
  EXPECT_EQ(diggerLog->events, Events{"exit Market"});
  EXPECT_TRUE(zoneLog->events.empty());  // its components are not live
  zone->SetActive(true);
  Steps(1);
  EXPECT_EQ(diggerLog->events, (Events{"exit Market", "enter Market"}));
  EXPECT_EQ(zoneLog->events, Events{"enter Digger"});
}

TEST_F(Zones, TheDiggersColliderSwitchedOffSendsExitToTheZone) {
  digger->SetPosition({0, 0, 0});
  Steps(1);
  Clear();
  diggerBox->SetEnabled(false);
  Steps(1);
  EXPECT_EQ(zoneLog->events, Events{"exit Digger"});
  EXPECT_EQ(diggerLog->events, Events{"exit Market"});  // the digger's log itself is still live
}

TEST_F(Zones, AZoneDestroyedWhileOverlappedEndsQuietly) {
  digger->SetPosition({0, 0, 0});
  Steps(1);
  Clear();
  w.scene().DestroyImmediate(*zone);
  Steps(3);
  EXPECT_TRUE(diggerLog->events.empty());
  digger->SetPosition({10, 0, 0});
  Steps(2);
  EXPECT_TRUE(diggerLog->events.empty());
}

TEST_F(Zones, AHookThatDestroysTheOtherObjectDuringTheEventIsSafe) {
  zoneLog->destroyOtherOnEnter = true;
  zoneLog->w = &w;
  digger->SetPosition({0, 0, 0});
  Steps(1);
  // The zone heard first and destroyed the digger; the digger's event was dropped.
  EXPECT_EQ(zoneLog->events, Events{"enter Digger"});
  Steps(3);
  EXPECT_EQ(w.scene().Find("Digger"), nullptr);
}

TEST_F(Zones, StaticCollidersWithoutABodyNeverReport) {
  auto& piece = Obj("Piece", {10, 0, 10});
  Box(piece);
  auto& pieceLog = w.Add<ZoneLog>(piece);
  Steps(1);
  piece.SetPosition({0, 0, 0});
  Steps(2);
  EXPECT_TRUE(pieceLog.events.empty());
  EXPECT_TRUE(zoneLog->events.empty());
}

TEST_F(Zones, ADynamicBodyFallingThroughAZoneEntersThenLeaves) {
  auto& coin = Obj("Coin", {0, 3, 0});
  Sphere(coin, 0.2f);
  Body(coin, 1, true);
  Steps(60);
  EXPECT_EQ(zoneLog->events, (Events{"enter Coin", "exit Coin"}));
}

TEST_F(Zones, ATriggerOnTheDiggerReportsStaticColliders) {
  auto& reach = Obj("Reach", digger->Position(), digger);
  Sphere(reach, 1, true);
  auto& piece = Obj("Piece", {10, 0, 3});
  Box(piece);
  auto& pieceLog = w.Add<ZoneLog>(piece);
  Steps(1);
  EXPECT_TRUE(pieceLog.events.empty());
  digger->SetPosition({10, 0, 2});
  Steps(1);
  EXPECT_EQ(pieceLog.events, Events{"enter Reach"});
}

TEST_F(Zones, EachColliderOfABodyEntersOnItsOwn) {
  auto& coin = Obj("Coin", {0, 5, 0});
  Body(coin, 1);
  auto& left = Obj("Left", {-0.3f, 5, 0}, &coin);
  Box(left, {0.2f, 0.2f, 0.2f});
  auto& right = Obj("Right", {0.3f, 5, 0}, &coin);
  Box(right, {0.2f, 0.2f, 0.2f});
  Steps(1);
  coin.SetPosition({0, 0, 0});
  Steps(1);
  EXPECT_EQ(zoneLog->events, (Events{"enter Left", "enter Right"}));
  coin.SetPosition({1.2f, 0, 0});  // only the left box is still inside
  Steps(1);
  EXPECT_EQ(zoneLog->events, (Events{"enter Left", "enter Right", "exit Right"}));
}

TEST_F(Zones, LoadingAnotherSceneWhileOverlappingIsQuiet) {
  digger->SetPosition({0, 0, 0});
  Steps(1);
  const int next = w.engine().AddSceneSource([] {
    auto scene = std::make_unique<engine::Scene>();
    host::SceneObject& o = scene->CreateObject("Floor");
    scene->AddComponent<engine::BoxCollider>(o).size = {4, 1, 4};
    return scene;
  });
  w.engine().LoadScene(next);
  Steps(3);
  std::vector<host::Collider*> found;
  host::physics::OverlapSphereAll({0, 0, 0}, 0.1f, found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->Object().Name(), "Floor");
}

}  // namespace
}  // namespace physics_test
