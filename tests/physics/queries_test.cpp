// Sphere-overlap and ray queries: exact shape tests, capacity, layer masks, triggers,
// inactive and switched-off colliders, and colliders moved during the frame.
#include <algorithm>
#include <cmath>
#include <set>

#include "tests/physics/physics_fixture.h"

namespace physics_test {
namespace {

using host::Vec3;
namespace physics = host::physics;

class Queries : public PhysicsFixture {};

TEST_F(Queries, OverlapSphereFillsAtMostTheCallersArray) {
  std::vector<engine::BoxCollider*> pieces;
  for (int i = 0; i < 25; ++i) {
    // A 5 by 5 grid, 0.5 apart, from -1 to 1 on x and z: piece 7 gets column 2 and row 1, so x 0
    // and z -0.5. The whole grid lies well inside the query's radius of 3, so only the capacity
    // limits the count.
    auto& o = Obj("Piece", {static_cast<float>(i % 5) * 0.5f - 1, 0, static_cast<float>(i / 5) * 0.5f - 1});
    pieces.push_back(&Box(o, {0.4f, 0.4f, 0.4f}));
  }
  w.Start();
  struct Case {
    int capacity;
    int expected;
  };
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{20, 20}, Case{25, 25}, Case{30, 25}}) {
    // The extra slot past the stated capacity stays null unless the query writes too far. It also
    // gives the capacity 0 case a real array to pass.
    std::vector<host::Collider*> slots(static_cast<size_t>(c.capacity) + 1, nullptr);
    const int n = physics::OverlapSphere({0, 0, 0}, 3, slots.data(), c.capacity);
    EXPECT_EQ(n, c.expected) << "capacity " << c.capacity;
    // A collider reported twice would collapse in the set and leave it smaller than n.
    std::set<host::Collider*> distinct(slots.begin(), slots.begin() + n);
    EXPECT_EQ(distinct.size(), static_cast<size_t>(n));
    EXPECT_EQ(distinct.count(nullptr), 0u);
    EXPECT_EQ(slots[static_cast<size_t>(c.capacity)], nullptr) << "wrote past the array";
  }
  EXPECT_EQ(All({0, 0, 0}, 3).size(), 25u);
  host::Collider* none[1] = {nullptr};
  // A null array gives 0 even with a capacity of 5, and so does a negative radius with a usable
  // array.
  EXPECT_EQ(physics::OverlapSphere({0, 0, 0}, 3, nullptr, 5), 0);
  EXPECT_EQ(physics::OverlapSphere({0, 0, 0}, -1, none, 1), 0);
}

TEST_F(Queries, OverlapTestsTheShapeNotItsBounds) {
  // A cube turned 45 degrees about y: its bounds reach 1.41 along x and z, the cube itself
  // only 1 along its own axes.
  auto& turned = Obj("Turned");
  turned.SetRotation(host::Quat::Euler(0, 45, 0));
  auto& cube = Box(turned, {2, 2, 2});
  auto& ball = Obj("Ball", {10, 0, 0});
  auto& sphere = Sphere(ball, 1);
  auto& pill = Obj("Pill", {20, 0, 0});
  auto& capsule = w.Add<engine::CapsuleCollider>(pill);  // radius 0.5, height 2 along y
  w.Start();
  struct Case {
    Vec3 center;
    float radius;
    const host::Collider* collider;
    bool touches;
  };
  const Case cases[] = {
      {{1.3f, 0, 1.3f}, 0.3f, &cube, false},   // in the bounds' corner, off the cube
      {{1.3f, 0, 1.3f}, 0.9f, &cube, true},    // 1.84 from the centre along the cube's x
      {{0, 1.5f, 0}, 0.5f, &cube, true},       // touching the top face
      {{0, 1.51f, 0}, 0.5f, &cube, false},
      {{11.5f, 1.5f, 0}, 0.5f, &sphere, false},  // 2.12 from the centre
      {{12, 0, 0}, 1, &sphere, true},            // exactly touching
      {{20.8f, 0.4f, 0}, 0.35f, &capsule, true},    // beside the straight part (y -0.5 to 0.5)
      {{20.45f, 0.95f, 0}, 0.05f, &capsule, false}, // in the bounds, off the top cap's rim
      {{20, 1.15f, 0}, 0.2f, &capsule, true},       // on top of the cap (top at y 1)
  };
  // A case touches when the distance to the surface is at most the radius. For the cube's corner
  // cases, 1.84 less the half size of 1 leaves 0.84, which lies between the radii 0.3 and 0.9. For
  // the capsule's rim case, the point is 0.64 from the cap's centre at y 0.5, so 0.14 off the
  // surface and out of reach of 0.05.
  for (const Case& c : cases)
    EXPECT_EQ(Finds(c.center, c.radius, *c.collider), c.touches)
        << c.center.x << "," << c.center.y << "," << c.center.z << " r " << c.radius;
}

TEST_F(Queries, CollidersScaleWithTheirObject) {
  auto& parent = Obj("Parent");
  parent.SetLocalScale({2, 2, 2});
  auto& child = Obj("Child", {0, 0, 0}, &parent);
  child.SetLocalScale({1, 3, 1});
  auto& box = Box(child, {1, 1, 1});  // 2 x 6 x 2 in the world
  auto& ball = Obj("Ball", {10, 0, 0});
  // The probes below run along x, where the scale is only 1: scaled per axis, the sphere would end
  // at x 10.5, but with the largest scale it ends at 12.
  ball.SetLocalScale({1, 4, 2});
  auto& sphere = Sphere(ball, 0.5f);  // radius 2 from the largest scale
  w.Start();
  EXPECT_TRUE(Finds({0, 2.9f, 0}, 0.01f, box));
  EXPECT_FALSE(Finds({0, 3.1f, 0}, 0.01f, box));
  EXPECT_TRUE(Finds({0.9f, 0, 0}, 0.01f, box));
  EXPECT_FALSE(Finds({1.1f, 0, 0}, 0.01f, box));
  EXPECT_TRUE(Finds({11.9f, 0, 0}, 0.01f, sphere));
  EXPECT_FALSE(Finds({12.1f, 0, 0}, 0.01f, sphere));
}

TEST_F(Queries, OverlapIncludesTriggerVolumesAndHonoursTheLayerMask) {
  auto& zone = Obj("Zone");
  auto& trigger = Box(zone, {2, 2, 2}, true);
  auto& piece = Obj("Piece", {0.5f, 0, 0});
  piece.SetLayer(9);
  auto& solid = Box(piece);
  w.Start();
  auto found = All({0, 0, 0}, 0.5f);
  EXPECT_EQ(std::count(found.begin(), found.end(), &trigger), 1);
  EXPECT_EQ(std::count(found.begin(), found.end(), &solid), 1);
  // Clearing bit 9 leaves out the piece's layer alone, and the next mask keeps nothing but that
  // bit. Comparing whole vectors also proves that nothing else was returned.
  found = All({0, 0, 0}, 0.5f, ~(1 << 9));
  EXPECT_EQ(found, std::vector<host::Collider*>{&trigger});
  found = All({0, 0, 0}, 0.5f, 1 << 9);
  EXPECT_EQ(found, std::vector<host::Collider*>{&solid});
}

TEST_F(Queries, InactiveObjectsAndSwitchedOffCollidersAreNotSeen) {
  auto& hidden = Obj("Hidden");
  auto& hiddenBox = Box(hidden);
  auto& holder = Obj("Holder", {0, 0, 3});
  auto& child = Obj("Child", {0, 0, 3}, &holder);
  auto& childBox = Box(child);
  auto& off = Obj("Off", {0, 0, 6});
  auto& offBox = Box(off);
  w.Start();
  // Three ways to vanish after the world has started: the object itself, an ancestor (the child
  // stays active on its own) and just the collider. No step follows, so the queries must notice at
  // once, both here and when everything is switched on again.
  hidden.SetActive(false);
  holder.SetActive(false);
  offBox.SetEnabled(false);
  host::RaycastHit hit;
  for (float z : {0.0f, 3.0f, 6.0f}) {
    EXPECT_TRUE(All({0, 0, z}, 0.2f).empty()) << z;
    // A maximum distance of -1 sets no limit, so a miss here can't come from a ray that is too
    // short.
    EXPECT_FALSE(physics::Raycast({0, 5, z}, {0, -1, 0}, -1, physics::kAllLayers, hit)) << z;
  }
  hidden.SetActive(true);
  holder.SetActive(true);
  offBox.SetEnabled(true);
  EXPECT_TRUE(Finds({0, 0, 0}, 0.2f, hiddenBox));
  EXPECT_TRUE(Finds({0, 0, 3}, 0.2f, childBox));
  EXPECT_TRUE(Finds({0, 0, 6}, 0.2f, offBox));
}

TEST_F(Queries, QueriesSeeAColliderMovedThisFrame) {
  auto& piece = Obj("Piece");
  auto& box = Box(piece);
  w.Start();
  Steps(1);
  piece.SetPosition({5, -2, 0});  // no step in between
  EXPECT_FALSE(Finds({0, 0, 0}, 0.1f, box));
  EXPECT_TRUE(Finds({5, -2, 0}, 0.1f, box));
  host::RaycastHit hit;
  ASSERT_TRUE(physics::Raycast({5, 5, 0}, {0, -1, 0}, -1, physics::kAllLayers, hit));
  EXPECT_FLOAT_EQ(hit.point.y, -1.5f);
  // Moving the parent moves the collider too.
  auto& island = Obj("Island");
  // The island is still at the origin, so the ground keeps an offset of 20 along z; moving the
  // island to z 10 must carry it to 30.
  auto& ground = Obj("Ground", {0, 0, 20}, &island);
  auto& groundBox = Box(ground);
  Steps(1);
  island.SetPosition({0, 0, 10});
  EXPECT_TRUE(Finds({0, 0, 30}, 0.1f, groundBox));
}

TEST_F(Queries, AFieldOfPiecesStaysFindableAfterItsTreeIsRebuilt) {
  // Over a thousand static colliders arriving at once make the world rebalance its tree.
  std::vector<engine::BoxCollider*> pieces;
  for (int i = 0; i < 1600; ++i) {
    // A 40 by 40 grid with a spacing of 1: piece 777 lands at x 17, z 19. Boxes of 0.9 leave gaps
    // of 0.1, and a neighbour's face is 0.55 from a piece's centre, so a probe of 0.1 there can
    // find only that piece.
    auto& o = Obj("Piece", {static_cast<float>(i % 40), 0, static_cast<float>(i / 40)});
    pieces.push_back(&Box(o, {0.9f, 0.9f, 0.9f}));
  }
  w.Start();
  Steps(4);
  for (int i : {0, 39, 777, 1599}) {
    const Vec3 at = pieces[static_cast<size_t>(i)]->Object().Position();
    EXPECT_EQ(All(at, 0.1f), std::vector<host::Collider*>{pieces[static_cast<size_t>(i)]}) << i;
  }
  host::Collider* slots[20];
  // More than 20 pieces lie within reach, so the array must come back full.
  EXPECT_EQ(physics::OverlapSphere({20, 0, 20}, 3, slots, 20), 20);
  size_t touching = 0;  // pieces whose box comes within 3 of (20, 0, 20)
  for (auto* p : pieces) {
    const Vec3 d = p->Object().Position() - Vec3(20, 0, 20);
    // Distance from the query's centre to the box's nearest point, per axis, with 0 where the
    // centre lies within the box's extent. The piece at (23, 21) has its centre 3.16 away, yet dx
    // 2.55 and dz 0.55 give 6.8, under 9, so it counts. Height plays no part because the pieces
    // and the query share y 0.
    const float dx = std::max(std::fabs(d.x) - 0.45f, 0.0f), dz = std::max(std::fabs(d.z) - 0.45f, 0.0f);
    if (dx * dx + dz * dz <= 9) ++touching;
  }
  EXPECT_EQ(All({20, 0, 20}, 3).size(), touching);
  // Moved after the tree has settled and with no step in between: both query kinds must follow it
  // out of the grid.
  pieces[777]->Object().SetPosition({100, 0, 100});
  EXPECT_EQ(All({100, 0, 100}, 0.1f), std::vector<host::Collider*>{pieces[777]});
  host::RaycastHit hit;
  ASSERT_TRUE(physics::Raycast({100, 5, 100}, {0, -1, 0}, -1, physics::kAllLayers, hit));
  EXPECT_EQ(hit.collider, pieces[777]);
}

TEST_F(Queries, AColliderAddedDuringPlayIsFoundAtOnce) {
  w.Start();
  Steps(1);
  auto& o = Obj("Late", {3, 0, 0});
  auto& box = Box(o);
  EXPECT_TRUE(Finds({3, 0, 0}, 0.1f, box));
  // The object and its collider are gone after this, so the last check asks for an empty result
  // rather than using the box reference.
  w.scene().DestroyImmediate(o);
  EXPECT_TRUE(All({3, 0, 0}, 0.1f).empty());
}

struct MaskCase {
  int layer;
  bool hitsThePlate;
};

// The mask -517 is ~516, and 516 is 4 + 512, the bits of layers 2 and 9.
TEST_F(Queries, TheGroundProbeMaskIgnoresLayersTwoAndNine) {
  const MaskCase cases[] = {{0, true}, {1, true}, {2, false}, {8, true}, {9, false}, {10, true}, {31, true}};
  auto& ground = Obj("Ground", {0, -0.5f, 0});
  Box(ground, {100, 1, 100});
  std::vector<host::SceneObject*> plates;
  for (const MaskCase& c : cases) {
    // The size before the push is the plate's index, which spaces the plates 3 apart so that each
    // ray meets one plate at most. A plate's top is at y 2 and the ground's at 0, so the height of
    // the hit tells which of them stopped the ray.
    auto& plate = Obj("Plate", {static_cast<float>(plates.size()) * 3, 1.5f, 0});
    plate.SetLayer(c.layer);
    Box(plate);
    plates.push_back(&plate);
  }
  w.Start();
  for (size_t i = 0; i < plates.size(); ++i) {
    host::RaycastHit hit;
    ASSERT_TRUE(physics::Raycast({plates[i]->Position().x, 5, 0}, {0, -1, 0}, -1, -517, hit));
    EXPECT_EQ(hit.object == plates[i], cases[i].hitsThePlate) << "layer " << cases[i].layer;
    EXPECT_FLOAT_EQ(hit.point.y, cases[i].hitsThePlate ? 2.0f : 0.0f) << "layer " << cases[i].layer;
  }
  // The default ray-cast layers leave out layer 2 only.
  host::RaycastHit hit;
  // Plate 4 is the one on layer 9, which the probe mask above passed through.
  ASSERT_TRUE(physics::Raycast({plates[4]->Position().x, 5, 0}, {0, -1, 0}, -1, physics::kDefaultRaycastLayers, hit));
  EXPECT_EQ(hit.object, plates[4]);
}

TEST_F(Queries, ARayReportsPointNormalDistanceAndTheNearestCollider) {
  auto& ground = Obj("Ground", {0, 1.5f, 0});
  auto& groundBox = Box(ground, {10, 1, 10});  // top at 2
  auto& ball = Obj("Ball", {3, 3, 0});
  Sphere(ball, 0.5f);
  auto& pill = Obj("Pill", {-3, 3, 0});
  w.Add<engine::CapsuleCollider>(pill);  // radius 0.5, height 2: top at 4
  w.Start();
  struct Case {
    Vec3 origin;
    Vec3 direction;
    float maxDistance;
    bool hits;
    Vec3 point;
    Vec3 normal;
  };
  // The second case shows that the limit is in world units and inclusive: from y 6 to the top at 2
  // is exactly 4, whatever the direction's length of 3. A limit of 3.9 falls short.
  const Case cases[] = {
      {{0, 6, 0}, {0, -1, 0}, -1, true, {0, 2, 0}, {0, 1, 0}},
      {{0, 6, 0}, {0, -3, 0}, 4, true, {0, 2, 0}, {0, 1, 0}},  // direction length does not matter
      {{0, 6, 0}, {0, -1, 0}, 3.9f, false, {}, {}},
      {{3, 6, 0}, {0, -1, 0}, -1, true, {3, 3.5f, 0}, {0, 1, 0}},
      {{-3, 6, 0}, {0, -1, 0}, -1, true, {-3, 4, 0}, {0, 1, 0}},
      {{-6, 3, 0}, {1, 0, 0}, -1, true, {-3.5f, 3, 0}, {-1, 0, 0}},
      {{8, 1.5f, 0}, {-1, 0, 0}, -1, true, {5, 1.5f, 0}, {1, 0, 0}},
      {{0, 6, 0}, {0, 1, 0}, -1, false, {}, {}},
  };
  for (const Case& c : cases) {
    host::RaycastHit hit;
    const bool got = physics::Raycast(c.origin, c.direction, c.maxDistance, physics::kAllLayers, hit);
    ASSERT_EQ(got, c.hits) << c.origin.x << "," << c.origin.y;
    // A miss has no point or normal to compare.
    if (!got) continue;
    EXPECT_NEAR(hit.point.x, c.point.x, 1e-5f);
    EXPECT_NEAR(hit.point.y, c.point.y, 1e-5f);
    EXPECT_NEAR(hit.point.z, c.point.z, 1e-5f);
    EXPECT_NEAR(hit.normal.x, c.normal.x, 1e-5f);
    EXPECT_NEAR(hit.normal.y, c.normal.y, 1e-5f);
    EXPECT_NEAR(hit.distance, Distance(c.origin, c.point), 1e-5f);
  }
  host::RaycastHit hit;
  ASSERT_TRUE(physics::Raycast({0, 6, 0}, {0, -1, 0}, -1, physics::kAllLayers, hit));
  EXPECT_EQ(hit.collider, &groundBox);
  EXPECT_EQ(hit.object, &ground);
}

TEST_F(Queries, ARayReportsTheBodysObjectForACollidersOfABody) {
  auto& coin = Obj("Coin", {0, 1, 0});
  Body(coin, 1);
  // The box's own object has no body, its parent does: the hit names the child's collider but the
  // parent's object. A collider without any body, like the ground in the test before, reports its
  // own object.
  auto& model = Obj("Model", {0, 1, 0}, &coin);
  auto& box = Box(model);
  w.Start();
  host::RaycastHit hit;
  ASSERT_TRUE(physics::Raycast({0, 5, 0}, {0, -1, 0}, -1, physics::kAllLayers, hit));
  EXPECT_EQ(hit.collider, &box);
  EXPECT_EQ(hit.object, &coin);
  EXPECT_NEAR(hit.point.y, 1.5f, 1e-5f);
}

TEST_F(Queries, ARayIgnoresTriggersAndCollidersItStartsIn) {
  auto& ground = Obj("Ground", {0, -0.5f, 0});
  Box(ground, {10, 1, 10});
  auto& zone = Obj("Zone", {0, 3, 0});
  Box(zone, {4, 4, 4}, true);
  auto& digger = Obj("Digger", {0, 1, 0});
  // The centre is local, so with the digger at y 1 the capsule is centred at y 2 and its top is at
  // 3, just where the ray starts.
  w.Add<engine::CapsuleCollider>(digger).center = {0, 1, 0};  // from 0 to 3
  Body(digger, 1, false, true);
  w.Start();
  host::RaycastHit hit;
  // From 2 above the digger's origin: on top of its own capsule (a ray starting on or in a
  // collider does not see it) and inside the zone.
  ASSERT_TRUE(physics::Raycast(digger.TransformPoint({0, 2, 0}), {0, -1, 0}, -1, -517, hit));
  EXPECT_EQ(hit.object, &ground);
  EXPECT_FLOAT_EQ(hit.point.y, 0.0f);
}

TEST_F(Queries, HeightFieldGroundIsHitAndTouched) {
  auto& terrain = Obj("Terrain", {-5, 0, -5});
  auto& hf = w.Add<engine::HeightFieldCollider>(terrain);
  hf.samplesX = 3;
  hf.samplesZ = 2;
  hf.width = 10;
  hf.depth = 10;
  // Samples run along x first, then z, so both rows hold 0, 1, 2. The field starts at x -5, which
  // makes the height (x + 5) / 5: 1 at x 0 and 1.5 at x 2.5.
  hf.heights = {0, 1, 2, 0, 1, 2};  // rises 2 over 10 along x
  w.Start();
  host::RaycastHit hit;
  ASSERT_TRUE(physics::Raycast({0, 10, 0}, {0, -1, 0}, -1, physics::kAllLayers, hit));
  EXPECT_NEAR(hit.point.y, 1.0f, 1e-4f);
  EXPECT_EQ(hit.collider, &hf);
  ASSERT_TRUE(physics::Raycast({2.5f, 10, 3}, {0, -1, 0}, -1, physics::kAllLayers, hit));
  EXPECT_NEAR(hit.point.y, 1.5f, 1e-4f);
  EXPECT_GT(hit.normal.y, 0.9f);
  EXPECT_LT(hit.normal.x, 0.0f);  // the slope faces down-hill, toward -x
  // The slope tilts the shortest way to the surface a little: 0.3 above it is 0.29 away, within
  // 0.35, while 0.5 above is 0.49 away and out of reach.
  EXPECT_TRUE(Finds({0, 1.3f, 0}, 0.35f, hf));
  EXPECT_FALSE(Finds({0, 1.5f, 0}, 0.35f, hf));
  // The field ends at x 5, and beyond its edge there is no ground to hit.
  EXPECT_FALSE(physics::Raycast({20, 10, 0}, {0, -1, 0}, -1, physics::kAllLayers, hit));
}

TEST_F(Queries, AHeightFieldWithTooFewHeightsIsFilledWithZerosAndSaysSo) {
  auto& terrain = Obj("Terrain", {-5, 0, -5});
  auto& hf = w.Add<engine::HeightFieldCollider>(terrain);
  hf.samplesX = 2;
  hf.samplesZ = 2;
  hf.heights = {3, 3};  // the z = 10 row is missing
  w.Start();
  host::RaycastHit hit;
  ASSERT_TRUE(physics::Raycast({0, 10, 0}, {0, -1, 0}, -1, physics::kAllLayers, hit));
  // Halfway between the given row of 3 and the filled row of 0.
  EXPECT_NEAR(hit.point.y, 1.5f, 1e-4f);
  // Exactly one line is expected, and the assert stops the test before the next line could index
  // an empty log.
  ASSERT_EQ(w.LogLines().size(), 1u);
  EXPECT_NE(w.LogLines()[0].find("Terrain"), std::string::npos);
}

TEST_F(Queries, BadQueryInputFindsNothing) {
  auto& o = Obj("Box");
  Box(o);
  w.Start();
  host::RaycastHit hit;
  EXPECT_FALSE(physics::Raycast({0, 5, 0}, {0, 0, 0}, -1, physics::kAllLayers, hit));
  EXPECT_FALSE(physics::Raycast({0, NAN, 0}, {0, -1, 0}, -1, physics::kAllLayers, hit));
  EXPECT_TRUE(All({NAN, 0, 0}, 1).empty());
  // NaN fails every ordered comparison, so a plain check for a negative radius would not catch it.
  EXPECT_TRUE(All({0, 0, 0}, NAN).empty());
  // Zero is still a valid radius, unlike the -1 tried earlier: it asks which colliders contain the
  // point.
  EXPECT_EQ(All({0, 0, 0}, 0).size(), 1u);  // a point inside the box
}

}  // namespace
}  // namespace physics_test
