// Copies of objects and templates: structure, every field kind, and reference remapping.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "tests/core/core_components.h"
#include "tests/support/test_world.h"

using coretest::CoreAllKinds;
using coretest::CoreProbe;
using coretest::Events;
using coretest::Mood;
using host::Quat;
using host::Ref;
using host::SceneObject;
using host::Vec3;

namespace {

// Each test gets a fresh fixture, so a world of its own, and every copy is made after w.Start(),
// once the scene is running.
class Copying : public ::testing::Test {
 protected:
  // The event list outlives a single test, so hooks recorded by an earlier one would otherwise
  // show up in the exact list CopyOfALiveObjectStartsAfresh expects.
  void SetUp() override { Events().clear(); }
  TestWorld w;
};

// The subtree is three levels deep with a switched-off object in the middle, so the copy has to
// carry structure, local poses and each object's own active flag, not just the root's values.
TEST_F(Copying, CopiesTheWholeSubtreeWithItsObjectValues) {
  SceneObject& tpl = w.Create("Pickup", nullptr, true);
  tpl.SetTag("Collectable");
  tpl.SetLayer(3);
  tpl.SetLocalScale({2, 2, 2});
  SceneObject& body = w.Create("Body", &tpl);
  body.SetLocalPosition({0, 1, 0});
  body.SetLocalRotation(Quat::Euler(0, 90, 0));
  body.SetLocalScale({1, 0.5f, 1});
  SceneObject& glow = w.Create("Glow", &tpl);
  glow.SetActive(false);
  w.Create("Spark", &glow);
  w.Start();

  // Instantiate takes a position and a rotation but no scale, so the root's pose comes from the
  // arguments while its scale of 2 must come from the template.
  SceneObject* copy = host::scene::Instantiate(tpl, {10, 0, 0}, Quat::Euler(0, 180, 0));
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->IsTemplate());
  EXPECT_TRUE(copy->ActiveInScene());
  EXPECT_EQ(copy->Name(), "Pickup");
  EXPECT_EQ(copy->Tag(), "Collectable");
  EXPECT_EQ(copy->Layer(), 3);
  EXPECT_EQ(copy->Position(), Vec3(10, 0, 0));
  EXPECT_EQ(copy->Rotation(), Quat::Euler(0, 180, 0));
  EXPECT_EQ(copy->LocalScale(), Vec3(2, 2, 2));
  ASSERT_EQ(copy->ChildCount(), 2);
  SceneObject& cBody = *copy->Child(0);
  EXPECT_EQ(cBody.Name(), "Body");
  EXPECT_FALSE(cBody.IsTemplate());
  EXPECT_EQ(cBody.LocalPosition(), Vec3(0, 1, 0));
  EXPECT_EQ(cBody.LocalScale(), Vec3(1, 0.5f, 1));
  EXPECT_EQ(cBody.LocalRotation(), Quat::Euler(0, 90, 0));
  // Worked through: the local offset (0, 1, 0) doubles to (0, 2, 0), a half turn about the
  // vertical axis leaves it there, and adding (10, 0, 0) gives (10, 2, 0).
  EXPECT_EQ(cBody.Position(), Vec3(10, 2, 0));  // scaled by the parent, turned by 180
  SceneObject& cGlow = *copy->Child(1);
  EXPECT_FALSE(cGlow.ActiveSelf());
  EXPECT_FALSE(cGlow.ActiveInScene());
  ASSERT_EQ(cGlow.ChildCount(), 1);
  // Spark was never switched off itself; it is hidden only because Glow is. Copying the effective
  // state instead of the object's own flag would fail here.
  EXPECT_TRUE(cGlow.Child(0)->ActiveSelf());
  EXPECT_FALSE(cGlow.Child(0)->ActiveInScene());
  EXPECT_EQ(w.scene().Find("Pickup/Glow/Spark"), cGlow.Child(0));  // scene objects come first
  EXPECT_NE(copy->Id(), tpl.Id());
  // The template is untouched.
  EXPECT_TRUE(tpl.IsTemplate());
  EXPECT_EQ(tpl.ChildCount(), 2);
}

// The parent is moved, turned and scaled so that world and local poses differ. Were the pose taken
// as local, the parent's scale of 2 would already put the copy at height 4 instead of 2.
TEST_F(Copying, PlacesUnderAParentAtAWorldPose) {
  SceneObject& parent = w.Create("Parent");
  parent.SetPosition({5, 0, 0});
  parent.SetRotation(Quat::Euler(0, 90, 0));
  parent.SetLocalScale({2, 2, 2});
  SceneObject& tpl = w.Create("T", nullptr, true);
  w.Start();
  SceneObject* copy = host::scene::Instantiate(tpl, {1, 2, 3}, Quat::Euler(30, 0, 0), &parent);
  EXPECT_EQ(copy->Parent(), &parent);
  EXPECT_EQ(parent.ChildCount(), 1);
  EXPECT_EQ(copy->Position(), Vec3(1, 2, 3));
  EXPECT_EQ(copy->Rotation(), Quat::Euler(30, 0, 0));
}

// The copy becomes a child of the very object being copied. If the walk over the children also met
// the new copy, it would copy that too; two originals and two copies make the expected four
// objects.
TEST_F(Copying, CopyingAnObjectUnderItselfCopiesItOnce) {
  SceneObject& o = w.Create("o");
  w.Create("kid", &o);
  w.Start();
  SceneObject* copy = host::scene::Instantiate(o, {}, {}, &o);
  EXPECT_EQ(o.ChildCount(), 2);
  EXPECT_EQ(copy->ChildCount(), 1);
  EXPECT_EQ(w.scene().ObjectCount(), 4u);
}

TEST_F(Copying, CopiesEveryFieldKindAndRemapsReferencesIntoTheCopy) {
  SceneObject& outside = w.Create("Outside");
  CoreProbe& outsideProbe = w.Add<CoreProbe>(outside);
  SceneObject& tpl = w.Create("T", nullptr, true);
  SceneObject& part = w.Create("Part", &tpl);
  CoreProbe& first = w.Add<CoreProbe>(part);
  // Two components of one type on the same object: a reference to the second is remapped correctly
  // only if components are matched one by one, not looked up by type.
  CoreProbe& second = w.Add<CoreProbe>(part);
  first.label = "first";
  second.label = "second";
  CoreAllKinds& k = w.Add<CoreAllKinds>(tpl);
  k.flag = true;
  k.count = -42;
  k.ratio = 0.125f;
  k.text = "hello";
  k.size = {1, 2};
  k.offset = {1, 2, 3};
  k.plane = {1, 2, 3, 4};
  k.tint = {0.1f, 0.2f, 0.3f, 0.4f};
  k.turn = Quat::Euler(10, 20, 30);
  k.mood = Mood::Angry;
  k.picture = host::AssetRef{"coin.png"};
  k.object = Ref<SceneObject>(&part);
  k.probe = Ref<CoreProbe>(&second);
  k.numbers = {3, 1, 4, 1, 5};
  // The three cases of a reference in one list: into the copied subtree (its root), outside it,
  // and empty.
  k.objects = {Ref<SceneObject>(&tpl), Ref<SceneObject>(&outside), Ref<SceneObject>()};
  k.link = coretest::Link{"inner", Ref<SceneObject>(&part), Ref<CoreProbe>(&first), {0.5f}};
  // References nested in structs inside a list, one entry pointing wholly outside the subtree and
  // the other wholly inside.
  k.links = {coretest::Link{"a", Ref<SceneObject>(&outside), Ref<CoreProbe>(&outsideProbe), {1, 2}},
             coretest::Link{"b", Ref<SceneObject>(&tpl), Ref<CoreProbe>(&second), {}}};
  k.SetEnabled(false);
  w.Start();

  SceneObject* copy = host::scene::Instantiate(tpl, {}, {});
  CoreAllKinds* c = copy->GetComponent<CoreAllKinds>();
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c, &k);
  SceneObject* cPart = copy->Child(0);
  // The count is asserted first because the indexing and the static_casts below rely on Part
  // holding exactly the two probes, in the order they were added.
  ASSERT_EQ(cPart->Components().size(), 2u);
  auto* cFirst = static_cast<CoreProbe*>(cPart->Components()[0]);
  auto* cSecond = static_cast<CoreProbe*>(cPart->Components()[1]);
  EXPECT_EQ(cFirst->label, "first");
  EXPECT_EQ(cSecond->label, "second");

  EXPECT_FALSE(c->Enabled());
  EXPECT_TRUE(c->flag);
  EXPECT_EQ(c->count, -42);
  EXPECT_EQ(c->ratio, 0.125f);
  EXPECT_EQ(c->text, "hello");
  EXPECT_EQ(c->size, (host::Vec2{1, 2}));
  EXPECT_TRUE(c->offset.ExactlyEquals({1, 2, 3}));
  EXPECT_EQ(c->plane, (host::Vec4{1, 2, 3, 4}));
  EXPECT_EQ(c->tint, (host::Color{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_EQ(c->turn, Quat::Euler(10, 20, 30));
  EXPECT_EQ(c->mood, Mood::Angry);
  EXPECT_EQ(c->picture.name, "coin.png");
  EXPECT_EQ(c->numbers, (std::vector<int>{3, 1, 4, 1, 5}));
  // References into the copied subtree now point into the copy ...
  EXPECT_EQ(c->object.Get(), cPart);
  EXPECT_EQ(c->probe.Get(), cSecond);
  ASSERT_EQ(c->objects.size(), 3u);
  EXPECT_EQ(c->objects[0].Get(), copy);
  // ... references outside it stay, empty ones stay empty.
  EXPECT_EQ(c->objects[1].Get(), &outside);
  EXPECT_FALSE(c->objects[2].IsSet());
  EXPECT_EQ(c->link.name, "inner");
  EXPECT_EQ(c->link.target.Get(), cPart);
  EXPECT_EQ(c->link.probe.Get(), cFirst);
  EXPECT_EQ(c->link.weights, (std::vector<float>{0.5f}));
  ASSERT_EQ(c->links.size(), 2u);
  EXPECT_EQ(c->links[0].target.Get(), &outside);
  EXPECT_EQ(c->links[0].probe.Get(), &outsideProbe);
  EXPECT_EQ(c->links[0].weights, (std::vector<float>{1, 2}));
  EXPECT_EQ(c->links[1].target.Get(), copy);
  EXPECT_EQ(c->links[1].probe.Get(), cSecond);
  // The original keeps its own references.
  EXPECT_EQ(k.object.Get(), &part);
  // Remapping must write to the copy's fields only; a write through to the source would make the
  // template point into its first copy.
  EXPECT_EQ(k.links[1].probe.Get(), &second);
}

// The second copy's source is itself a copy whose reference was already remapped. It must lead to
// the second copy's own child, neither to the template's part nor to the first copy's, and the
// first copy must stay as it was.
TEST_F(Copying, CopyOfACopyRemapsAgainstTheNewOriginal) {
  SceneObject& tpl = w.Create("T", nullptr, true);
  SceneObject& part = w.Create("Part", &tpl);
  CoreAllKinds& k = w.Add<CoreAllKinds>(tpl);
  k.object = Ref<SceneObject>(&part);
  w.Start();
  SceneObject* one = host::scene::Instantiate(tpl, {}, {});
  SceneObject* two = host::scene::Instantiate(*one, {}, {});
  EXPECT_EQ(two->GetComponent<CoreAllKinds>()->object.Get(), two->Child(0));
  EXPECT_EQ(one->GetComponent<CoreAllKinds>()->object.Get(), one->Child(0));
}

TEST_F(Copying, CopyOfALiveObjectStartsAfresh) {
  SceneObject& o = w.Create("o");
  CoreProbe& p = w.Add<CoreProbe>(o);
  p.label = "p";
  w.Start();
  w.Step(1.0f / 60, 3);
  // Original and copy share the label "p", so the original's own Create and FirstFrame have to be
  // dropped before the copy's can be told apart.
  Events().clear();
  SceneObject* copy = host::scene::Instantiate(o, {}, {});
  auto* cp = copy->GetComponent<CoreProbe>();
  EXPECT_EQ(cp->frames, 3);  // a registered field, copied
  // Create runs inside the Instantiate call, while FirstFrame waits for the next step.
  EXPECT_THAT(Events(), ::testing::ElementsAre("p.Create"));
  w.Step();
  EXPECT_THAT(coretest::Of("FirstFrame"), ::testing::ElementsAre("p"));
  // The three copied frames plus the one just stepped: the counter continues from the copied value
  // although the lifecycle begins anew.
  EXPECT_EQ(cp->frames, 4);
}

}  // namespace
