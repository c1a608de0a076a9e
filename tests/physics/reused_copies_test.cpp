// A copy made from what a destroyed copy left behind must be the copy a fresh start would
// have made: the same ids, object values, component values, hooks and physics. Two worlds
// play the same story, except that in one the first copy is destroyed (its storage then
// serves the second) and in the other it lives on elsewhere; the second copies are read
// into a table of rows and the tables compared row by row.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/physics/physics_components.h"
#include "engine/physics/physics_internal.h"
#include "tests/support/test_world.h"

using host::SceneObject;
using host::Vec3;

namespace {

// Worn by play: every field is changed on the first copy before it goes.
class Wear : public host::Component {
 public:
  int count = 0;
  std::string note;
  std::vector<int> marks;
  int created = 0;      // OnCreate calls, never copied
  int firstFrames = 0;  // OnFirstFrame calls, never copied
  int frames = 0;       // OnFrame calls, never copied

  void OnCreate() override { ++created; }
  void OnFirstFrame() override { ++firstFrames; }
  void OnFrame() override { ++frames; }
  static void Reflect(host::TypeBuilder<Wear>& t) {
    t.Field("count", &Wear::count).Field("note", &Wear::note).Field("marks", &Wear::marks);
  }
};
HOST_REGISTER_COMPONENT(Wear)

std::string Text(Vec3 v) {
  std::ostringstream s;
  s.precision(9);
  s << v.x << ' ' << v.y << ' ' << v.z;
  return s.str();
}

using Rows = std::vector<std::pair<std::string, std::string>>;

// One row per value of the copy's objects and components, named by where it is read.
void Read(const SceneObject& o, const std::string& at, Rows& rows) {
  auto row = [&](const std::string& what, const std::string& value) { rows.emplace_back(at + what, value); };
  row("id", std::to_string(o.Id()));
  row("name", o.Name());
  row("tag", o.Tag());
  row("layer", std::to_string(o.Layer()));
  row("active self", std::to_string(o.ActiveSelf()));
  row("active in scene", std::to_string(o.ActiveInScene()));
  row("destroy pending", std::to_string(o.DestroyPending()));
  row("template", std::to_string(o.IsTemplate()));
  row("local position", Text(o.LocalPosition()));
  row("local scale", Text(o.LocalScale()));
  row("position", Text(o.Position()));
  row("children", std::to_string(o.ChildCount()));
  row("components", std::to_string(o.Components().size()));
  for (size_t i = 0; i < o.Components().size(); ++i) {
    host::Component& c = *o.Components()[i];
    const std::string in = at + std::string(c.TypeName()) + "#" + std::to_string(i) + ".";
    auto crow = [&](const std::string& what, const std::string& value) { rows.emplace_back(in + what, value); };
    crow("enabled", std::to_string(c.Enabled()));
    crow("live", std::to_string(c.IsLive()));
    crow("frame hook wanted", std::to_string(c.FrameHookWanted()));
    if (auto* w = dynamic_cast<Wear*>(&c)) {
      crow("count", std::to_string(w->count));
      crow("note", w->note);
      crow("marks", std::to_string(w->marks.size()) + (w->marks.empty() ? "" : " " + std::to_string(w->marks.back())));
      crow("created", std::to_string(w->created));
      crow("first frames", std::to_string(w->firstFrames));
      crow("frames", std::to_string(w->frames));
    }
    if (auto* b = dynamic_cast<engine::RigidBody*>(&c)) {
      crow("velocity", Text(b->Velocity()));
      crow("angular velocity", Text(b->AngularVelocity()));
      crow("mass", std::to_string(b->mass));
      // Bullet's own view of the body.
      if (const btRigidBody* rb = engine::PhysicsInternal::BulletBody(*b)) {
        const btBroadphaseProxy* proxy = rb->getBroadphaseHandle();
        std::ostringstream bt;
        bt.precision(9);
        bt << "flags " << rb->getFlags() << " collision flags " << rb->getCollisionFlags() << " activation "
           << rb->getActivationState() << " deactivation time " << rb->getDeactivationTime() << " damping "
           << rb->getLinearDamping() << ' ' << rb->getAngularDamping() << " friction " << rb->getFriction()
           << " restitution " << rb->getRestitution() << " rolling " << rb->getRollingFriction() << " inverse mass "
           << rb->getInvMass() << " gravity " << rb->getGravity().y() << " linear factor "
           << rb->getLinearFactor().x() << " angular factor " << rb->getAngularFactor().x() << " force "
           << rb->getTotalForce().length() << " torque " << rb->getTotalTorque().length() << " hit fraction "
           << rb->getHitFraction() << " ccd " << rb->getCcdMotionThreshold() << ' ' << rb->getCcdSweptSphereRadius()
           << " sleeping thresholds " << rb->getLinearSleepingThreshold() << ' ' << rb->getAngularSleepingThreshold()
           << " contact stiffness " << rb->getContactStiffness() << " constraints " << rb->getNumConstraintRefs()
           << " group " << (proxy ? proxy->m_collisionFilterGroup : -1) << " mask "
           << (proxy ? proxy->m_collisionFilterMask : -1) << " shape margin "
           << (rb->getCollisionShape() ? rb->getCollisionShape()->getMargin() : -1);
        crow("bullet body", bt.str());
      }
    }
    if (auto* s = dynamic_cast<engine::SphereCollider*>(&c)) {
      crow("radius", std::to_string(s->radius));
      crow("attached body", std::to_string(s->AttachedBody() != nullptr));
    }
  }
  for (int k = 0; k < o.ChildCount(); ++k) Read(*o.Child(k), at + o.Child(k)->Name() + "/", rows);
}

struct Story {
  Rows rows;
  std::vector<const void*> firstAt;  // where the first copy's objects lived
  const void* secondAt = nullptr;  // where the second one lives
};

// The first copy is played with, changed in every way play can, then destroyed or sent far
// away; the second copy is read as it is made, after its first frame, and after it has
// fallen and been pushed for a while.
Story Play(bool destroyFirst) {
  TestWorld w;
  SceneObject& tpl = w.Create("Stone", nullptr, true);
  tpl.SetTag("Pickup");
  tpl.SetLayer(2);
  auto& body = w.Add<engine::RigidBody>(tpl);
  body.mass = 2;
  body.useGravity = true;
  w.Add<engine::SphereCollider>(tpl).radius = 0.25f;
  Wear& wear = w.Add<Wear>(tpl);
  wear.count = 3;
  wear.note = "a note too long to be kept inside the string";
  wear.marks = {1, 2};
  SceneObject& glow = w.Create("Glow", &tpl);
  glow.SetTag("Shine");
  glow.SetLocalPosition({0, 0.5f, 0});
  w.Add<Wear>(glow);
  w.Start();

  Story story;
  SceneObject* first = host::scene::Instantiate(tpl, {0, 10, 0}, host::Quat::Identity());
  first->GetComponent<engine::RigidBody>()->AddForce({0, 300, 40});
  w.Step(1.0f / 60.0f, 5);
  first->SetTag("worn by play, and longer than before");
  first->SetLayer(9);
  first->SetLocalScale({3, 3, 3});
  first->Child(0)->SetActive(false);
  Wear& worn = *first->GetComponent<Wear>();
  worn.count = 99;
  worn.note = "changed during play";
  worn.marks.assign(40, 7);
  worn.SetFrameHookWanted(false);
  first->GetComponent<engine::RigidBody>()->SetVelocity({5, 5, 5});
  first->GetComponent<engine::SphereCollider>()->radius = 2;
  // State of Bullet's own that the engine never sets: left behind, it would show.
  auto* wornBody = const_cast<btRigidBody*>(engine::PhysicsInternal::BulletBody(*first->GetComponent<engine::RigidBody>()));
  if (!wornBody) {
    ADD_FAILURE() << "the first copy has no Bullet body";
    return story;
  }
  wornBody->setFriction(0.125f);
  wornBody->setRollingFriction(0.5f);
  wornBody->setCcdMotionThreshold(0.25f);
  wornBody->setSleepingThresholds(3, 4);
  w.Add<Wear>(*first);          // a component added during play
  w.Create("Extra", first);  // and an object
  w.Step(1.0f / 60.0f, 2);
  story.firstAt = {first, first->Child(0), first->Child(1)};
  if (destroyFirst) {
    host::scene::Destroy(*first);
  } else {
    first->SetPosition({-500, 10, 0});
    first->GetComponent<engine::RigidBody>()->useGravity = false;
  }
  w.Step(1.0f / 60.0f, 1);  // the destroyed one is gone

  SceneObject* second = host::scene::Instantiate(tpl, {40, 10, 0}, host::Quat::Identity());
  story.secondAt = second;
  Read(*second, "made: ", story.rows);
  second->GetComponent<engine::RigidBody>()->AddForce({0, 200, -30});
  w.Step(1.0f / 60.0f, 1);
  Read(*second, "first frame: ", story.rows);
  w.Step(1.0f / 60.0f, 30);
  Read(*second, "30 frames on: ", story.rows);
  return story;
}

TEST(ReusedCopies, AReusedCopyIsTheCopyAFreshOneWouldBe) {
  const Story reused = Play(true);
  const Story fresh = Play(false);
  // The first story does reuse what the first copy left (else the table proves nothing).
  EXPECT_NE(std::find(reused.firstAt.begin(), reused.firstAt.end(), reused.secondAt), reused.firstAt.end());
  ASSERT_EQ(reused.rows.size(), fresh.rows.size());
  for (size_t i = 0; i < fresh.rows.size(); ++i) {
    EXPECT_EQ(reused.rows[i].first, fresh.rows[i].first);
    EXPECT_EQ(reused.rows[i].second, fresh.rows[i].second) << fresh.rows[i].first;
  }
}

}  // namespace
