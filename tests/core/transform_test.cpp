// Transforms through the hierarchy, reparenting and the game's vector and rotation rules.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cmath>
#include <vector>

#include "tests/support/test_world.h"

using host::Quat;
using host::SceneObject;
using host::Vec3;

namespace {

TEST(Vec3Rules, EqualWhenTheSquaredDistanceIsBelowOneInTenBillion) {
  struct Case {
    Vec3 a, b;
    bool equal;
  };
  // The cases sit on both sides of the limit. Near 100 a float step is about 7.6e-6, so 100.00001f
  // lies one step away (5.8e-11 squared, equal), while 100.0001f lies 13 steps away (9.8e-9
  // squared, different).
  const Case cases[] = {
      {{1, 2, 3}, {1, 2, 3}, true},
      {{0, 0, 0}, {9e-6f, 0, 0}, true},    // 8.1e-11
      {{0, 0, 0}, {1.1e-5f, 0, 0}, false},  // 1.21e-10
      {{0, 0, 0}, {6e-6f, 6e-6f, 6e-6f}, false},  // 1.08e-10
      {{100, 0, 0}, {100.0001f, 0, 0}, false},
      {{100, 0, 0}, {100.00001f, 0, 0}, true},  // one float step apart at 100
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.b.x;
    EXPECT_EQ(c.a != c.b, !c.equal);
  }
}

TEST(Vec3Rules, NormalisingATinyVectorGivesZero) {
  struct Case {
    Vec3 v;
    Vec3 expected;
  };
  // The limit itself counts as too short: a length of 1e-5 gives zero, while 2e-5 already gives a
  // full unit vector.
  const Case cases[] = {
      {{3, 0, 4}, {0.6f, 0, 0.8f}},
      {{1e-5f, 0, 0}, {0, 0, 0}},  // length exactly at the limit
      {{0, 0, 0}, {0, 0, 0}},
      {{2e-5f, 0, 0}, {1, 0, 0}},
      {{0, -7, 0}, {0, -1, 0}},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.v.Normalized() == c.expected) << c.v.x << " " << c.v.y;
}

TEST(Vec3Rules, StepTowardReachesOrMovesExactlyTheStep) {
  struct Case {
    Vec3 a, b;
    float d;
    Vec3 expected;
  };
  // Covers a step shorter than, equal to and longer than the distance, as well as a zero step and
  // a start already on the target, where dividing by the distance would give NaN.
  const Case cases[] = {
      {{0, 0, 0}, {10, 0, 0}, 3, {3, 0, 0}},
      {{0, 0, 0}, {3, 4, 0}, 5, {3, 4, 0}},        // exactly the distance: the target
      {{0, 0, 0}, {3, 4, 0}, 100, {3, 4, 0}},
      {{1, 1, 1}, {1, 1, 1}, 0, {1, 1, 1}},
      {{0, 0, 0}, {0, 0, -8}, 2, {0, 0, -2}},
      {{0, 0, 0}, {10, 0, 0}, 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const Vec3 r = host::StepToward(c.a, c.b, c.d);
    EXPECT_TRUE(r == c.expected) << r.x << " " << r.y << " " << r.z;
  }
  // Never overshoots along the way.
  Vec3 p{0, 0, 0};
  // The target is 3 away, so four steps of 0.7 cover 2.8 and the fifth must land on it. The other
  // five steps must then stay put.
  const Vec3 target{1, 2, 2};
  for (int i = 0; i < 10; ++i) p = host::StepToward(p, target, 0.7f);
  // Compared without the tolerance of ==, so the last step has to give the target itself and not a
  // point very near it.
  EXPECT_TRUE(p.ExactlyEquals(target));
}

TEST(QuatRules, EulerTurnsAboutTheNamedAxesZThenXThenY) {
  const Quat y90 = Quat::Euler(0, 90, 0);
  // Fixes the handedness: a positive turn about y takes forward to right. The next two lines do
  // the same for x (forward to down) and z (right to up).
  EXPECT_TRUE(y90 * Vec3::Forward() == Vec3::Right());
  EXPECT_TRUE(Quat::Euler(90, 0, 0) * Vec3::Forward() == Vec3::Down());
  EXPECT_TRUE(Quat::Euler(0, 0, 90) * Vec3::Right() == Vec3::Up());
  // z first, then x, then y.
  const Quat q = Quat::Euler(90, 90, 0);
  // In a product the right-hand factor acts first, so this turns about x and then about y.
  const Quat manual = Quat::Euler(0, 90, 0) * Quat::Euler(90, 0, 0);
  EXPECT_EQ(q, manual);
  const Quat r = Quat::Euler(10, 20, 30);
  EXPECT_EQ(r, Quat::Euler(0, 20, 0) * Quat::Euler(10, 0, 0) * Quat::Euler(0, 0, 30));
}

TEST(QuatRules, EulerAnglesReadBackWithinARange) {
  const Vec3 cases[] = {{10, 20, 30}, {0, 270, 0}, {45, 0, 0}, {350, 10, 5}, {0, 0, 0}};
  for (const Vec3& e : cases) {
    const Vec3 back = Quat::Euler(e).EulerAngles();
    // Compares the rotations, not the angles, because different angle triples can describe the
    // same rotation.
    EXPECT_EQ(Quat::Euler(back), Quat::Euler(e));
    EXPECT_GE(back.x, 0);
    EXPECT_LT(back.x, 360);
    EXPECT_GE(back.y, 0);
    EXPECT_LT(back.y, 360);
  }
}

TEST(QuatRules, LookRotationPointsForwardAlongTheDirection) {
  // Includes straight up and straight down, where the direction is parallel to the up axis and a
  // plain cross product of the two would be zero.
  const Vec3 dirs[] = {{1, 0, 0}, {0, 0, -1}, {1, 1, 1}, {-3, 0.5f, 2}, {0, 1, 0}, {0, -1, 0}};
  for (const Vec3& d : dirs) {
    const Quat q = Quat::LookRotation(d);
    EXPECT_TRUE(q * Vec3::Forward() == d.Normalized()) << d.x << " " << d.y << " " << d.z;
    // Near the vertical the direction alone does not settle which way right points, so the roll is
    // checked only for flatter directions.
    if (std::fabs(d.Normalized().y) < 0.99f) {
      EXPECT_NEAR((q * Vec3::Right()).y, 0.0f, 1e-5f);  // no roll: right stays level
      EXPECT_GT((q * Vec3::Up()).y, 0.0f);
    }
  }
  // A direction too short to normalise gives no rotation at all, where dividing by its length
  // could give NaN.
  EXPECT_EQ(Quat::LookRotation({0, 0, 0}), Quat::Identity());
  EXPECT_EQ(Quat::LookRotation({1e-7f, 0, 0}), Quat::Identity());
}

TEST(QuatRules, EqualityIgnoresTheSignOfTheQuaternion) {
  const Quat q = Quat::Euler(10, 20, 30);
  // Negating all four components describes the same rotation. The extra parentheses keep the macro
  // from splitting the braced list at its commas.
  EXPECT_EQ(q, (Quat{-q.x, -q.y, -q.z, -q.w}));
  EXPECT_NE(q, Quat::Euler(10, 21, 30));
  EXPECT_EQ(q * q.Inverse(), Quat::Identity());
}

// Each test gets its own fixture and so its own world, which is why tests can reuse names such as
// "a" and count roots from zero.
class Transforms : public ::testing::Test {
 protected:
  TestWorld w;
};

TEST_F(Transforms, WorldValuesGoThroughTheParentChain) {
  SceneObject& a = w.Create("a");
  a.SetLocalPosition({10, 0, 0});
  a.SetLocalRotation(Quat::Euler(0, 90, 0));
  a.SetLocalScale({2, 2, 2});
  SceneObject& b = w.Create("b", &a);
  b.SetLocalPosition({0, 0, 1});
  SceneObject& c = w.Create("c", &b);
  c.SetLocalPosition({0, 1, 0});
  c.SetLocalScale({1, 3, 1});

  // The local (0, 0, 1) is scaled by 2 to (0, 0, 2), turned by 90 degrees about y to (2, 0, 0),
  // then moved by the parent's (10, 0, 0).
  EXPECT_EQ(b.Position(), Vec3(12, 0, 0));  // forward turned to +x, doubled
  EXPECT_EQ(c.Position(), Vec3(12, 2, 0));
  EXPECT_EQ(c.LossyScale(), Vec3(2, 6, 2));
  EXPECT_EQ(c.Forward(), Vec3::Right());
  // The point is one unit along c's own x: scaled by 2 and turned about y it becomes (0, 0, -2),
  // added to c's position (12, 2, 0). The y scale of 3 plays no part, as the point's y is 0.
  EXPECT_EQ(c.TransformPoint({1, 0, 0}), Vec3(12, 2, -2));
  EXPECT_EQ(c.InverseTransformPoint(c.TransformPoint({0.3f, -2, 7})), Vec3(0.3f, -2, 7));
  // Directions are turned but not scaled, so the result keeps length 1 despite the scale of 2
  // above.
  EXPECT_EQ(c.TransformDirection(Vec3::Forward()), Vec3::Right());

  // These setters take world values while c sits under a turned and scaled parent, so the local
  // values have to be worked back through the chain for the getters to return what was set.
  c.SetPosition({0, 0, 0});
  EXPECT_EQ(c.Position(), Vec3(0, 0, 0));
  c.SetRotation(Quat::Euler(0, 0, 45));
  EXPECT_EQ(c.Rotation(), Quat::Euler(0, 0, 45));
  c.SetPositionAndRotation({1, 1, 1}, Quat::Euler(5, 5, 5));
  EXPECT_EQ(c.Position(), Vec3(1, 1, 1));
  EXPECT_EQ(c.Rotation(), Quat::Euler(5, 5, 5));
}

// World values are kept once read; every move of the object or of any ancestor, however
// far up and whether or not the objects between were read, and every change of parent must
// show in them at once.
TEST_F(Transforms, KeptWorldValuesFollowEveryMoveAbove) {
  SceneObject& top = w.Create("top");
  SceneObject& middle = w.Create("middle", &top);
  SceneObject& leaf = w.Create("leaf", &middle);
  SceneObject& other = w.Create("other");
  other.SetLocalPosition({-4, 1, 2});
  other.SetLocalRotation(Quat::Euler(10, 0, 30));
  middle.SetLocalPosition({0, 0, 2});
  leaf.SetLocalPosition({1, 0, 0});
  leaf.SetLocalScale({1, 2, 1});
  // What the parent chain gives now, worked out without any kept value.
  auto expectFresh = [&](const char* when) {
    const SceneObject* parent = leaf.Parent();
    const Vec3 position = parent ? parent->TransformPoint(leaf.LocalPosition()) : leaf.LocalPosition();
    std::vector<const SceneObject*> chain;  // the top first, the leaf last
    // Inserting at the front while walking up leaves the topmost object at index 0, the order in
    // which the loop below combines them.
    for (const SceneObject* p = &leaf; p; p = p->Parent()) chain.insert(chain.begin(), p);
    Quat rotation = chain[0]->LocalRotation();
    Vec3 scale = chain[0]->LocalScale();
    for (size_t i = 1; i < chain.size(); ++i) {
      // Parent times child, from the top down. Float products depend on their grouping, so another
      // order could differ in the last bits and fail the exact comparison below.
      rotation = rotation * chain[i]->LocalRotation();
      const Vec3 s = chain[i]->LocalScale();
      scale = {scale.x * s.x, scale.y * s.y, scale.z * s.z};
    }
    // Exact on purpose: the tolerance of == could let a slightly outdated value pass.
    EXPECT_TRUE(leaf.Position().ExactlyEquals(position)) << when;
    const Quat r = leaf.Rotation();
    // Compared component by component, because == also accepts the negated quaternion.
    EXPECT_TRUE(r.x == rotation.x && r.y == rotation.y && r.z == rotation.z && r.w == rotation.w) << when;
    EXPECT_TRUE(leaf.LossyScale().ExactlyEquals(scale)) << when;
  };
  expectFresh("at first");  // only the leaf has been read
  top.SetLocalPosition({5, 0, 0});
  expectFresh("the top moved");
  top.SetLocalRotation(Quat::Euler(0, 90, 0));
  expectFresh("the top turned");
  // The middle's local (0, 0, 2) turns to (2, 0, 0) and is added to the top's (5, 0, 0).
  EXPECT_EQ(middle.Position(), Vec3(7, 0, 0));  // now the middle is read too
  top.SetLocalScale({2, 2, 2});
  expectFresh("the top grew");
  middle.SetPosition({0, 3, 0});
  expectFresh("the middle moved");
  top.RotateLocal(Vec3::Right(), 45);
  expectFresh("the top turned about x");
  top.SetPositionAndRotation({1, 2, 3}, Quat::Euler(0, 0, 20));
  expectFresh("the top was placed");
  // Only the middle is reparented. The leaf keeps its parent and its local values, yet its chain
  // now runs through another object.
  middle.SetParent(&other, true);
  expectFresh("the middle moved under another parent, keeping its world pose");
  // The change has to reach the leaf through the new parent, which was not above it when its
  // values were first kept.
  other.SetPosition({9, 9, 9});
  expectFresh("the new parent moved");
  middle.SetParent(&top, false);
  expectFresh("the middle moved back, keeping its local pose");
  // The middle is back under the top, so the top's moves must reach the leaf again after the
  // detour.
  top.SetPosition({-1, 0, 0});
  expectFresh("the old parent moved again");
  // Without a parent the world values are just the local ones, and the chain in expectFresh holds
  // the leaf alone.
  leaf.SetParent(nullptr, true);
  expectFresh("the leaf at the top");
}

TEST_F(Transforms, FlattenedAxisDoesNotBreakTheInverse) {
  SceneObject& flat = w.Create("flat");
  // A zero scale on y has no inverse: dividing by it would give infinity or NaN.
  flat.SetLocalScale({1, 0, 1});
  SceneObject& kid = w.Create("kid", &flat);
  const Vec3 back = flat.InverseTransformPoint({1, 5, 2});
  EXPECT_TRUE(std::isfinite(back.x) && std::isfinite(back.y) && std::isfinite(back.z));
  // The flattened axis comes back as 0, while x and z, with scale 1, are unaffected.
  EXPECT_EQ(back, Vec3(1, 0, 2));
  // Placing a child by world position needs the parent's inverse too, so the same zero scale must
  // not leak into the child's local position.
  kid.SetPosition({3, 4, 5});
  EXPECT_TRUE(std::isfinite(kid.LocalPosition().y));
}

TEST_F(Transforms, ReparentingKeepsTheWorldPoseOrTheLocalOne) {
  SceneObject& from = w.Create("from");
  from.SetPosition({1, 2, 3});
  from.SetRotation(Quat::Euler(0, 30, 0));
  SceneObject& to = w.Create("to");
  to.SetPosition({-5, 0, 0});
  to.SetRotation(Quat::Euler(0, -60, 10));
  to.SetLocalScale({2, 4, 0.5f});
  SceneObject& o = w.Create("o", &from);
  o.SetLocalPosition({0, 1, 0});
  o.SetLocalRotation(Quat::Euler(20, 0, 0));
  const Vec3 pos = o.Position();
  const Quat rot = o.Rotation();

  // With the second argument left out, the world pose is kept, as the checks below show.
  o.SetParent(&to);
  EXPECT_EQ(o.Parent(), &to);
  EXPECT_EQ(from.ChildCount(), 0);
  ASSERT_EQ(to.ChildCount(), 1);
  // The position goes through the new parent's inverse and back, so rounding is allowed for: 1e-8
  // squared is a distance of 1e-4.
  EXPECT_TRUE((o.Position() - pos).SqrMagnitude() < 1e-8f);
  EXPECT_EQ(o.Rotation(), rot);
  // Under a parent scaled (2, 4, 0.5) the local scale has to become (0.5, 0.25, 2) for the product
  // to stay 1 on each axis.
  EXPECT_TRUE((o.LossyScale() - host::Vec3::One()).SqrMagnitude() < 1e-10f);

  // Passing false keeps the local values, so the world pose may jump. Without a parent the two are
  // the same, and the object joins the end of the roots.
  o.SetParent(nullptr, false);
  EXPECT_EQ(o.Parent(), nullptr);
  EXPECT_EQ(w.scene().Roots().back(), &o);
  EXPECT_EQ(o.Position(), o.LocalPosition());

  // Children keep their order; a child moved back goes last.
  SceneObject& p = w.Create("p");
  SceneObject& k1 = w.Create("k1", &p);
  SceneObject& k2 = w.Create("k2", &p);
  SceneObject& k3 = w.Create("k3", &p);
  // Detaching closes the gap, leaving k2 and k3. Attaching again appends, so the order becomes k2,
  // k3, k1 and the first place is not restored.
  k1.SetParent(nullptr);
  k1.SetParent(&p);
  EXPECT_EQ(p.Child(0), &k2);
  EXPECT_EQ(p.Child(1), &k3);
  EXPECT_EQ(p.Child(2), &k1);
  EXPECT_EQ(k3.Path(), "p/k3");
}

TEST_F(Transforms, ReparentingThatWouldMakeALoopIsRefused) {
  SceneObject& a = w.Create("a");
  SceneObject& b = w.Create("b", &a);
  SceneObject& c = w.Create("c", &b);
  SceneObject& tpl = w.Create("T", nullptr, true);
  struct Case {
    SceneObject* object;
    SceneObject* parent;
  };
  // The first four pairs put an object under itself or one of its descendants. The last two mix a
  // template with a scene object, which is refused in both directions.
  const Case refused[] = {{&a, &a}, {&a, &b}, {&a, &c}, {&b, &c}, {&a, &tpl}, {&tpl, &a}};
  for (const Case& k : refused) {
    SceneObject* before = k.object->Parent();
    // SetParent leaves the parent as it was without reporting anything, while Reparent tells the
    // caller by returning false, so both are tried for each pair.
    k.object->SetParent(k.parent);
    EXPECT_EQ(k.object->Parent(), before) << k.object->Name() << " under " << k.parent->Name();
    EXPECT_FALSE(w.scene().Reparent(*k.object, k.parent, true));
  }
  EXPECT_EQ(c.Path(), "a/b/c");
}

TEST_F(Transforms, ActiveInSceneFollowsTheAncestors) {
  SceneObject& a = w.Create("a");
  SceneObject& b = w.Create("b", &a);
  SceneObject& c = w.Create("c", &b);
  b.SetActive(false);
  EXPECT_TRUE(a.ActiveInScene());
  EXPECT_FALSE(b.ActiveInScene());
  EXPECT_FALSE(c.ActiveInScene());
  // Its own flag is untouched. Only the state worked out through the ancestors went off.
  EXPECT_TRUE(c.ActiveSelf());
  // Moving from an inactive parent to an active one must update the state at once, with no
  // SetActive call on c.
  c.SetParent(&a);
  EXPECT_TRUE(c.ActiveInScene());
  a.SetActive(false);
  EXPECT_FALSE(c.ActiveInScene());
  // Switching b on sets only its own flag, as a above it is still off. It shows once a comes back
  // on.
  b.SetActive(true);
  EXPECT_FALSE(b.ActiveInScene());
  a.SetActive(true);
  EXPECT_TRUE(b.ActiveInScene() && c.ActiveInScene());
  // An object made under a parent that was off and on again must start from the parent's current
  // state.
  SceneObject& late = w.Create("late", &b);
  EXPECT_TRUE(late.ActiveInScene());
}

TEST_F(Transforms, LayersOutsideTheMaskRangeAreRefused) {
  SceneObject& o = w.Create("o");
  o.SetLayer(5);
  // A refused value is ignored and not clamped: -1 does not become 0, nor 1000 become 31, and the
  // earlier 5 stays.
  for (int bad : {-1, 32, 1000}) {
    o.SetLayer(bad);
    EXPECT_EQ(o.Layer(), 5);
  }
  o.SetLayer(31);
  EXPECT_EQ(o.Layer(), 31);
}

TEST_F(Transforms, FindWalksNamesFromTheTop) {
  SceneObject& world = w.Create("World");
  SceneObject& island = w.Create("Island_2_3", &world);
  SceneObject& zone = w.Create("DigZone", &island);
  SceneObject& tpl = w.Create("Coin", nullptr, true);
  SceneObject& tplKid = w.Create("Mesh", &tpl);
  EXPECT_EQ(w.scene().Find("World/Island_2_3/DigZone"), &zone);
  EXPECT_EQ(w.scene().Find("World"), &world);
  // Find also reaches into templates, although they are listed apart from the scene's roots.
  EXPECT_EQ(w.scene().Find("Coin/Mesh"), &tplKid);
  EXPECT_EQ(w.scene().Find("World/Nope"), nullptr);
  // The trailing slash leaves an empty last name, which matches no child, so the path does not
  // fall back to DigZone.
  EXPECT_EQ(w.scene().Find("World/Island_2_3/DigZone/"), nullptr);
  EXPECT_EQ(w.scene().Find(""), nullptr);
  EXPECT_EQ(zone.Path(), "World/Island_2_3/DigZone");
  // Only the top of each tree is listed: Mesh is not a template entry of its own, and Coin does
  // not count among the roots, which leaves World alone there.
  ASSERT_EQ(w.scene().Templates().size(), 1u);
  EXPECT_EQ(w.scene().Roots().size(), 1u);
}

}  // namespace
