// Navigation: agents stay on the walkable areas at their height, cross between areas, slide
// along obstacles without passing through them, and pass once an obstacle's object is hidden.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/navigation/navigation.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/scene_loading.h"
#include "tests/support/test_world.h"

namespace {

using engine::NavAgent;
using engine::NavObstacle;
using engine::NavWalkableArea;
using host::Vec3;

constexpr float kNear = 2e-3f;  // the skin kept at edges is far below this

class NavWorldTest : public ::testing::Test {
 protected:
  NavWalkableArea& Area(Vec3 at, float sizeX, float sizeZ, host::SceneObject* parent = nullptr) {
    host::SceneObject& o = w.Create("Area", parent);
    o.SetPosition(at);
    auto& a = w.Add<NavWalkableArea>(o);
    a.size = {sizeX, sizeZ};
    return a;
  }
  NavObstacle& Wall(Vec3 at, Vec3 size, host::SceneObject* parent = nullptr, float yawDegrees = 0) {
    host::SceneObject& o = w.Create("Wall", parent);
    o.SetPosition(at);
    o.SetRotation(host::Quat::Euler(0, yawDegrees, 0));
    auto& b = w.Add<NavObstacle>(o);
    b.size = size;
    return b;
  }
  NavAgent& Agent(Vec3 at, float radius = 0.5f) {
    host::SceneObject& o = w.Create("Agent");
    o.SetPosition(at);
    auto& a = w.Add<NavAgent>(o);
    a.radius = radius;
    return a;
  }
  static Vec3 At(const NavAgent& a) { return a.Object().Position(); }

  TestWorld w;
};

#define EXPECT_VEC_NEAR(actual, expected, tol)       \
  do {                                               \
    const Vec3 a_ = (actual), e_ = (expected);       \
    EXPECT_NEAR(a_.x, e_.x, tol) << "x";             \
    EXPECT_NEAR(a_.y, e_.y, tol) << "y";             \
    EXPECT_NEAR(a_.z, e_.z, tol) << "z";             \
  } while (0)

// --- the walkable surface ---

struct SurfaceCase {
  const char* name;
  Vec3 start;
  Vec3 offset;
  Vec3 expected;
};

// Two areas side by side: A spans x -5..5 at height 0, B spans x 5..15 at height 1; both z -5..5.
// A third area C, x 20..30, is apart from B by a gap.
TEST_F(NavWorldTest, StaysOnTheAreasAndTakesTheHeightOfTheAreaStoodOn) {
  Area({0, 0, 0}, 10, 10);
  Area({10, 1, 0}, 10, 10);
  Area({25, 3, 0}, 10, 10);
  const SurfaceCase cases[] = {
      {"inside one area", {0, 0, 0}, {1, 0, 2}, {1, 0, 2}},
      {"stops at the outer edge", {0, 0, 0}, {-20, 0, 0}, {-5, 0, 0}},
      {"slides along the edge it meets", {-4, 0, 0}, {-3, 0, 2}, {-5, 0, 2}},
      {"stops in the corner", {0, 0, 0}, {-30, 0, 30}, {-5, 0, 5}},
      {"crosses into the next area at its height", {4, 0, 0}, {3, 0, 0}, {7, 1, 0}},
      {"crosses back down", {7, 1, 0}, {-3, 0, 1}, {4, 0, 1}},
      {"one long move crosses and stops at the far edge", {-4, 0, 0}, {100, 0, 0}, {15, 1, 0}},
      {"does not jump the gap to a third area", {14, 1, 0}, {10, 0, 0}, {15, 1, 0}},
      {"the vertical part of an offset is ignored", {0, 0, 0}, {1, 7, 0}, {1, 0, 0}},
      {"an agent above the area walks at its height", {0, 4, 0}, {1, 0, 0}, {1, 0, 0}},
      {"an agent off the surface is put on its nearest point first", {-9, 0, 0}, {0, 0, 1}, {-5, 0, 1}},
  };
  NavAgent& agent = Agent({0, 0, 0}, 0.5f);
  w.Start();
  for (const SurfaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    agent.Object().SetPosition(c.start);
    agent.Move(c.offset);
    EXPECT_VEC_NEAR(At(agent), c.expected, kNear);
  }
}

TEST_F(NavWorldTest, CrossesEveryAreaOfARowInOneMoveAndStepByStep) {
  // Twenty areas of 5 x 5 in a row, each a little higher: one surface through a grid of
  // buckets, walked in one long move and in small steps.
  for (int i = 0; i < 20; ++i) Area({2.5f + 5.0f * i, 0.1f * i, 0}, 5, 5);
  NavAgent& agent = Agent({1, 0, 0}, 0.2f);
  w.Start();
  EXPECT_GT(w.engine().Find<engine::Navigation>()->World().GridCellsX(), 4);  // bucketed, not one list
  agent.Move({200, 0, 0});
  EXPECT_VEC_NEAR(At(agent), Vec3(100, 1.9f, 0), kNear);

  agent.Object().SetPosition({1, 0, 0});
  for (int i = 0; i < 1000; ++i) agent.Move({0.1f, 0, 0.001f});
  EXPECT_NEAR(At(agent).x, 100, kNear);
  EXPECT_NEAR(At(agent).y, 1.9f, 1e-5f);
  EXPECT_NEAR(At(agent).z, 1.0f, kNear);
}

TEST_F(NavWorldTest, AHiddenOrDisabledAreaIsNotWalkable) {
  Area({0, 0, 0}, 10, 10);
  NavWalkableArea& far = Area({10, 0, 0}, 10, 10);
  NavAgent& agent = Agent({4, 0, 0});
  w.Start();
  far.Object().SetActive(false);
  agent.Move({3, 0, 0});
  EXPECT_NEAR(At(agent).x, 5, kNear);
  far.Object().SetActive(true);
  agent.Move({3, 0, 0});
  EXPECT_NEAR(At(agent).x, 8, kNear);
  far.SetEnabled(false);
  agent.Object().SetPosition({4, 0, 0});
  agent.Move({3, 0, 0});
  EXPECT_NEAR(At(agent).x, 5, kNear);
}

TEST_F(NavWorldTest, AreaSizeFollowsTheObjectScaleAndPosition) {
  host::SceneObject& island = w.Create("Island");
  island.SetPosition({100, 2, 0});
  island.SetLocalScale({2, 1, 3});
  host::SceneObject& ground = w.Create("Ground", &island);
  ground.SetLocalPosition({0, 0.5f, 0});
  w.Add<NavWalkableArea>(ground).size = {4, 4};  // 8 x 12 once scaled
  NavAgent& agent = Agent({100, 0, 0});
  w.Start();
  agent.Move({20, 0, 20});
  EXPECT_VEC_NEAR(At(agent), Vec3(104, 2.5f, 6), kNear);
  // Moving the island moves its ground.
  island.SetPosition({0, 0, 0});
  agent.Object().SetPosition({0, 0, 0});
  agent.Move({-20, 0, 0});
  EXPECT_VEC_NEAR(At(agent), Vec3(-4, 0.5f, 0), kNear);
}

TEST_F(NavWorldTest, WithNothingWalkableTheAgentStaysWhereItIs) {
  NavAgent& agent = Agent({3, 1, 4});
  w.Start();
  agent.Move({1, 0, 0});
  EXPECT_TRUE(At(agent).ExactlyEquals(Vec3(3, 1, 4)));
}

TEST_F(NavWorldTest, BadNumbersMoveNothingAndBreakNothing) {
  Area({0, 0, 0}, 10, 10);
  Area({50, 0, 0}, 0, 10);                  // no extent
  Area({60, 0, 0}, -4, 10);                 // no extent either
  Area({70, 0, 0}, NAN, 10);                // not a number
  Wall({3, 0, 0}, {INFINITY, 1, 1});        // unbounded: left out
  NavAgent& agent = Agent({0, 0, 0});
  w.Start();
  agent.Move({NAN, 0, 1});
  EXPECT_TRUE(At(agent).ExactlyEquals(Vec3(0, 0, 0)));
  agent.Move({INFINITY, 0, 0});
  EXPECT_TRUE(At(agent).ExactlyEquals(Vec3(0, 0, 0)));
  agent.Move({1e30f, 0, 0});                // huge but finite: to the edge
  EXPECT_NEAR(At(agent).x, 5, kNear);
  agent.Object().SetPosition({-1e30f, 0, 0});  // far away: put back on the surface
  agent.Move({0, 0, 1});
  EXPECT_VEC_NEAR(At(agent), Vec3(-5, 0, 1), kNear);
  agent.Object().SetPosition({55, 0, 0});   // over the areas without extent
  agent.Move({1, 0, 0});
  EXPECT_NEAR(At(agent).x, 5, kNear);
}

TEST_F(NavWorldTest, MovingByNothingChangesNothing) {
  Area({0, 0, 0}, 10, 10);
  NavAgent& agent = Agent({1, 0.25f, 1});
  w.Start();
  agent.Move({0, 0, 0});
  EXPECT_TRUE(At(agent).ExactlyEquals(Vec3(1, 0.25f, 1)));
}

// --- the agent's own switches ---

TEST_F(NavWorldTest, ADisabledOrHiddenAgentIsNotMoved) {
  Area({0, 0, 0}, 10, 10);
  NavAgent& agent = Agent({0, 0, 0});
  w.Start();
  agent.SetEnabled(false);
  agent.Move({1, 0, 0});
  EXPECT_TRUE(At(agent).ExactlyEquals(Vec3(0, 0, 0)));
  agent.SetEnabled(true);
  agent.Object().SetActive(false);
  agent.Move({1, 0, 0});
  EXPECT_TRUE(At(agent).ExactlyEquals(Vec3(0, 0, 0)));
  agent.Object().SetActive(true);
  agent.Move({1, 0, 0});
  EXPECT_VEC_NEAR(At(agent), Vec3(1, 0, 0), 1e-5f);
}

TEST_F(NavWorldTest, MovesAChildAgentInWorldTerms) {
  Area({0, 0, 0}, 10, 10);
  host::SceneObject& rig = w.Create("Rig");
  rig.SetPosition({1, 0, 1});
  rig.SetRotation(host::Quat::Euler(0, 90, 0));
  host::SceneObject& body = w.Create("Body", &rig);
  auto& agent = w.Add<NavAgent>(body);
  w.Start();
  agent.Move({2, 0, 0});
  EXPECT_VEC_NEAR(body.Position(), Vec3(3, 0, 1), 1e-4f);
}

// --- obstacles ---

// A big floor and a thin wall along z at x = 3 (x 2.95..3.05, z -5..5); the agent's radius is
// 0.5, so its centre stops at x = 2.45.
class WallTest : public NavWorldTest {
 protected:
  void SetUp() override {
    Area({0, 0, 0}, 40, 40);
    wall = &Wall({3, 0, 0}, {0.1f, 2, 10});
    agent = &Agent({0, 0, 0}, 0.5f);
    w.Start();
  }
  NavObstacle* wall = nullptr;
  NavAgent* agent = nullptr;
};

TEST_F(WallTest, StopsAtTheWallAndSlidesAlongIt) {
  const SurfaceCase cases[] = {
      {"stops short by the radius", {0, 0, 0}, {5, 0, 0}, {2.45f, 0, 0}},
      {"slides along the wall", {0, 0, 0}, {5, 0, 2}, {2.45f, 0, 2}},
      {"slides the other way", {0, 0, 0}, {5, 0, -3}, {2.45f, 0, -3}},
      {"a huge offset does not pass through", {0, 0, 0}, {1000, 0, 0}, {2.45f, 0, 0}},
      {"moving away from the wall is free", {2.45f, 0, 0}, {-1, 0, 0}, {1.45f, 0, 0}},
      {"running along the wall is free", {2.45f, 0, 0}, {0, 0, 3}, {2.45f, 0, 3}},
      {"slides round the end of the wall", {2, 0, 4}, {2, 0, 3}, {2.45f, 0, 7}},
      {"passes beyond its end", {0, 0, 6}, {6, 0, 0}, {6, 0, 6}},
      {"blocks from the other side", {6, 0, 1}, {-6, 0, 0}, {3.55f, 0, 1}},
  };
  for (const SurfaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    agent->Object().SetPosition(c.start);
    agent->Move(c.offset);
    EXPECT_VEC_NEAR(At(*agent), c.expected, kNear);
  }
}

TEST_F(WallTest, PushingIntoTheWallFrameAfterFrameNeitherJittersNorDrifts) {
  agent->Object().SetPosition({2, 0, 0});
  agent->Move({1, 0, 0});
  const Vec3 stopped = At(*agent);
  for (int i = 0; i < 300; ++i) {
    agent->Move({0.05f, 0, 0});
    ASSERT_TRUE(At(*agent).ExactlyEquals(stopped)) << "frame " << i;
  }
  // Sliding along it keeps every bit of the motion along the wall.
  for (int i = 0; i < 100; ++i) agent->Move({0.05f, 0, 0.04f});
  EXPECT_NEAR(At(*agent).x, stopped.x, 1e-5f);
  EXPECT_NEAR(At(*agent).z, 4.0f, 1e-3f);
}

TEST_F(WallTest, SteadyWalkingAllocatesNothing) {
  agent->Move({0.1f, 0, 0});  // the surface is built on first use
  const size_t before = AllocationsSoFar();
  for (int i = 0; i < 600; ++i) {
    const float a = static_cast<float>(i) * 0.05f;
    agent->Move({std::cos(a) * 0.2f + 0.1f, 0, std::sin(a) * 0.2f});  // circles into the wall and along it
  }
  EXPECT_EQ(AllocationsSoFar() - before, 0u);
  EXPECT_TRUE(agent->Blocked() || At(*agent).x <= 2.45f + kNear);
}

TEST_F(WallTest, HidingTheWallObjectOpensTheWayAndShowingItClosesIt) {
  // As an island's border: the obstacle sits on a border object under the island.
  host::SceneObject& island = w.Create("Island");
  host::SceneObject& border = w.Create("Border", &island);
  border.SetPosition({-3, 0, 0});
  w.Add<NavObstacle>(border).size = {0.1f, 2, 10};

  agent->Move({5, 0, 0});
  EXPECT_NEAR(At(*agent).x, 2.45f, kNear);

  wall->Object().SetActive(false);
  agent->Move({5, 0, 0});
  EXPECT_NEAR(At(*agent).x, 7.45f, kNear);

  wall->Object().SetActive(true);
  agent->Move({-10, 0, 0});
  EXPECT_NEAR(At(*agent).x, 3.55f, kNear);

  // The border under the island blocks until the island's border object is hidden, or until
  // the whole island is.
  agent->Object().SetPosition({0, 0, 0});
  agent->Move({-5, 0, 0});
  EXPECT_NEAR(At(*agent).x, -2.45f, kNear);
  island.SetActive(false);
  agent->Move({-5, 0, 0});
  EXPECT_NEAR(At(*agent).x, -7.45f, kNear);
}

TEST_F(WallTest, ADisabledObstacleDoesNotBlock) {
  wall->SetEnabled(false);
  agent->Move({5, 0, 0});
  EXPECT_NEAR(At(*agent).x, 5, kNear);
  wall->SetEnabled(true);
  agent->Move({-5, 0, 0});
  EXPECT_NEAR(At(*agent).x, 3.55f, kNear);
}

TEST_F(WallTest, AMovedWallBlocksAtItsNewPlace) {
  wall->Object().SetPosition({-3, 0, 0});
  agent->Move({5, 0, 0});
  EXPECT_NEAR(At(*agent).x, 5, kNear);
  agent->Move({-10, 0, 0});
  EXPECT_NEAR(At(*agent).x, -2.45f, kNear);
}

TEST_F(WallTest, AnAgentCaughtInsideAnObstacleCanWalkOut) {
  agent->Object().SetPosition({3, 0, 0});  // as if the wall appeared on top of it
  agent->Move({1, 0, 0});
  EXPECT_NEAR(At(*agent).x, 4, kNear);
  agent->Move({-2, 0, 0});
  EXPECT_NEAR(At(*agent).x, 3.55f, kNear);
}

TEST_F(WallTest, TheAgentsOwnObstacleDoesNotBlockIt) {
  w.Add<NavObstacle>(agent->Object()).size = {2, 2, 2};
  agent->Move({1, 0, 0});
  EXPECT_NEAR(At(*agent).x, 1, kNear);
}

TEST_F(NavWorldTest, ATurnedObstacleBlocksAlongItsOwnAxes) {
  Area({0, 0, 0}, 40, 40);
  // A wall 10 long and 0.2 thick turned 45 degrees about up: its long side runs from
  // (-x, -z) to (+x, +z) through (3, 0, 0).
  Wall({3, 0, 0}, {0.2f, 1, 10}, nullptr, 45);
  NavAgent& agent = Agent({0, 0, 0}, 0.5f);
  w.Start();
  agent.Move({6, 0, 0});
  const Vec3 p = At(agent);
  // Its distance from the wall's centre line is the half thickness plus the radius.
  const float across = std::fabs((p.x - 3) * 0.70710678f - p.z * 0.70710678f);
  EXPECT_NEAR(across, 0.6f, kNear);
  // The wall's long side runs along (+x, +z): the part of the move along it is kept, the
  // part into it is dropped: 6 - 0.6 * sqrt(2) - (3 - 0.6 * sqrt(2)) shared equally.
  const float along = (6.0f - (3.0f - 0.6f * 1.41421356f)) * 0.5f;
  EXPECT_NEAR(p.z, along, kNear);
  EXPECT_NEAR(p.x - p.z, 3.0f - 0.6f * 1.41421356f, kNear);
}

TEST_F(NavWorldTest, ObstacleBoxFollowsCentreAndScaleOfItsObject) {
  Area({0, 0, 0}, 40, 40);
  host::SceneObject& o = w.Create("Rock");
  o.SetPosition({2, 0, 0});
  o.SetLocalScale({2, 1, 2});
  auto& box = w.Add<NavObstacle>(o);
  box.center = {1, 0, 0};   // 2 units along x once scaled: centred at x = 4
  box.size = {1, 1, 1};     // 2 x 2 once scaled: x 3..5
  NavAgent& agent = Agent({0, 0, 0}, 0.25f);
  w.Start();
  agent.Move({10, 0, 0});
  EXPECT_NEAR(At(agent).x, 2.75f, kNear);
}

// Random rooms of areas and boxes, random moves: the agent never ends off the surface or
// inside an obstacle, whatever the length of the move, and a move that met no edge went
// straight along walkable ground.
class RandomRoomTest : public NavWorldTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(RandomRoomTest, MovesNeverLeaveTheSurfaceNorPassAnObstacle) {
  std::mt19937 rng(GetParam());
  std::uniform_real_distribution<float> u(0, 1);
  for (int i = 0; i < 12; ++i) Area({u(rng) * 30, 0, u(rng) * 30}, 4 + u(rng) * 12, 4 + u(rng) * 12);
  Area({15, 0, 15}, 8, 8);
  for (int i = 0; i < 15; ++i)
    Wall({u(rng) * 30, 0, u(rng) * 30}, {0.05f + u(rng) * 3, 1, 0.05f + u(rng) * 3}, nullptr, u(rng) * 90);
  NavAgent& agent = Agent({15, 0, 15}, 0.3f);
  w.Start();
  auto* nav = w.engine().Find<engine::Navigation>();
  ASSERT_NE(nav, nullptr);
  for (int tries = 0; tries < 1000 && !nav->IsWalkable(At(agent), agent.radius); ++tries)
    agent.Object().SetPosition({10 + u(rng) * 10, 0, 10 + u(rng) * 10});
  ASSERT_TRUE(nav->IsWalkable(At(agent), agent.radius));

  // The agent keeps its radius from every box, less the skin kept at edges.
  const float slack = agent.radius - 0.002f;
  for (int i = 0; i < 4000; ++i) {
    const float len = i % 50 == 0 ? 40.0f : 0.02f + u(rng) * 0.6f;
    const float angle = u(rng) * 6.2831853f;
    const Vec3 before = At(agent);
    agent.Move({std::cos(angle) * len, 0, std::sin(angle) * len});
    const Vec3 after = At(agent);
    ASSERT_TRUE(nav->IsWalkable(after, slack)) << "move " << i << " from " << before.x << "," << before.z << " to "
                                               << after.x << "," << after.z;
    ASSERT_LE(std::hypot(after.x - before.x, after.z - before.z), len + 1e-3f) << "move " << i;
    if (!agent.Blocked()) {
      const float dist = std::hypot(after.x - before.x, after.z - before.z);
      const int samples = static_cast<int>(dist / 0.005f) + 1;
      for (int k = 1; k < samples; ++k) {
        const float f = static_cast<float>(k) / static_cast<float>(samples);
        const Vec3 p = before + (after - before) * f;
        ASSERT_TRUE(nav->IsWalkable(p, slack)) << "move " << i << " passed " << p.x << "," << p.z;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomRoomTest, ::testing::Values(7u, 23u, 57u, 124u, 2024u));

// --- the scene file ---

TEST(NavSceneFile, ComponentsReadTheirFieldsFromTheScene) {
  TestWorld w;
  LoadJson(w, R"({"objects": [
    {"name": "Ground", "position": [0, 1, 0],
     "components": [{"type": "NavWalkableArea", "size": [10, 6]}]},
    {"name": "Border", "position": [3, 1, 0],
     "components": [{"type": "NavObstacle", "center": [0, 0, 0], "size": [0.2, 1, 6]}]},
    {"name": "Digger", "position": [0, 1, 0],
     "components": [{"type": "NavAgent", "speed": 4, "radius": 0.4}]}]})");
  w.Start();
  auto* agent = w.scene().Find("Digger")->GetComponent<host::NavAgent>();
  ASSERT_NE(agent, nullptr);
  EXPECT_EQ(agent->Speed(), 4.0f);
  agent->SetSpeed(2);
  EXPECT_EQ(w.Field<float>(*agent, "speed"), 2.0f);
  agent->Move({0, 0, 10});
  EXPECT_NEAR(agent->Object().Position().z, 3, kNear);
  agent->Move({10, 0, 0});
  EXPECT_NEAR(agent->Object().Position().x, 3 - 0.1f - 0.4f, kNear);
  w.scene().Find("Border")->SetActive(false);
  agent->Move({10, 0, 0});
  EXPECT_NEAR(agent->Object().Position().x, 5, kNear);
}

TEST(NavSceneFile, CopiesOfATemplateBringTheirAreasAndObstacles) {
  TestWorld w;
  LoadJson(w, R"({"objects": [
    {"name": "Start", "components": [{"type": "NavWalkableArea", "size": [10, 10]}]},
    {"name": "Digger", "components": [{"type": "NavAgent", "radius": 0}]}],
   "templates": [
    {"name": "Tile", "components": [{"type": "NavWalkableArea", "size": [10, 10]}],
     "children": [{"name": "Post", "position": [2, 0, 0],
                   "components": [{"type": "NavObstacle", "size": [1, 1, 1]}]}]}]})");
  w.Start();
  auto* agent = w.scene().Find("Digger")->GetComponent<host::NavAgent>();
  agent->Move({20, 0, 0});
  EXPECT_NEAR(agent->Object().Position().x, 5, kNear);  // the template itself is not walkable
  host::SceneObject* copy = host::scene::Instantiate(*w.scene().Find("Tile"), {10, 0.5f, 0}, host::Quat::Identity());
  agent->Move({20, 0, 0});
  EXPECT_NEAR(agent->Object().Position().x, 11.5f, kNear);  // stopped by the copy's post
  EXPECT_NEAR(agent->Object().Position().y, 0.5f, 1e-5f);
  host::scene::DestroyImmediate(*copy);
  // Its area went with it: the agent is put back on the nearest walkable point.
  agent->Move({0, 0, 1});
  EXPECT_VEC_NEAR(agent->Object().Position(), Vec3(5, 0, 1), kNear);
}

}  // namespace
