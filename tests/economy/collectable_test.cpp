// Pickups: the delay, homing at constant speed, paying once on arrival, and Collect.
#include <gtest/gtest.h>

#include <memory>

#include "economy_scene.h"

namespace econtest {
namespace {

// Spawn copies these into the fields of a fresh template, except the position, which goes to
// Instantiate. With the defaults a pickup starts one unit from the digger at the origin, so at
// speed 10 it needs 0.1 s to arrive.
struct PickupOptions {
  bool isCoin = false;
  float delay = 0;
  float speed = 10;
  int value = 0;
  host::Vec3 at{1, 0, 0};
  bool withAnimator = false;
};

// The constructor launches the scene, so the wallet has already loaded its balances when a test
// spawns its first pickup and what it pays is added to them.
class PickupScene {
 public:
  PickupScene() {
    scene = std::make_unique<EconomyScene>();
    scene->Launch();
  }

  // A copy of a pickup template placed in the running scene, as a spawner makes it.
  Collectable& Spawn(const PickupOptions& o, float coinValue = 0) {
    // Each call makes its own template, so the options of one pickup cannot leak into another
    // spawned in the same test.
    host::SceneObject& t = scene->w.Create("Pickup", nullptr, /*isTemplate=*/true);
    Collectable& c = scene->Add<Collectable>(t);
    scene->Field<bool>(c, "_isCoin") = o.isCoin;
    scene->Field<float>(c, "_suckDelay") = o.delay;
    scene->Field<float>(c, "_suckSpeed") = o.speed;
    scene->Field<int>(c, "_value") = o.value;
    // The reference is set to the template's own animator. The copy has to end up with its own
    // one, which is where the spin test looks for the recorded plays.
    if (o.withAnimator) scene->Field<host::Ref<host::Animator>>(c, "_animator") = &scene->Add<TestAnimator>(t);
    host::SceneObject* copy = host::scene::Instantiate(t, o.at, host::Quat::Identity());
    Collectable* pickup = copy->GetComponent<Collectable>();
    pickup->SetCoinValue(coinValue);
    return *pickup;
  }

  EconomyScene& s() { return *scene; }
  std::unique_ptr<EconomyScene> scene;
};

// At 10 units a second a frame of 0.0625 s covers 0.625, which leaves 0.375. The second frame
// could cover 0.625 again, more than what is left, so the pickup must stop at the digger and not
// overshoot.
TEST(Pickup, WithoutDelayItHomesFromItsFirstFrameAndLandsExactly) {
  PickupScene p;
  Collectable& stone = p.Spawn({.delay = 0, .speed = 10, .at = {1, 0, 0}});
  // The pickup destroys its object when it pays. A Ref can still be asked whether the object is
  // alive after that, while a plain reference would dangle.
  host::Ref<host::SceneObject> object = &stone.Object();
  p.s().w.Step(0.0625f);  // first frame: 0.625 of the 1 unit
  EXPECT_NEAR(object->Position().x, 0.375f, 1e-6f);
  EXPECT_EQ(p.s().wallet->CurrentStones(), 0.0f);
  p.s().w.Step(0.0625f);  // the rest is less than a step: lands on the digger and pays
  EXPECT_EQ(p.s().wallet->CurrentStones(), 1.0f);
  EXPECT_TRUE(p.s().slots[0]->ActiveSelf()) << "a stone goes onto the stack";
  EXPECT_EQ(p.s().wallet->CurrentMoney(), 0.0f) << "a stone pays no money itself";
  EXPECT_FALSE(object.Alive());
  p.s().w.Step(0.0625f, 5);
  EXPECT_EQ(p.s().wallet->CurrentStones(), 1.0f) << "it pays exactly once";
}

// Both frames of 0.0625 s are exact in binary, so the 0.125 s delay reaches 0 on the second one
// without a rounding remainder. That frame is spent on the delay, and only the third moves the
// stone, from 2 to 1.9375.
TEST(Pickup, DoesNotMoveOnTheFrameItsDelayRunsOut) {
  PickupScene p;
  Collectable& stone = p.Spawn({.delay = 0.125f, .speed = 1, .at = {2, 0, 0}});
  host::SceneObject& object = stone.Object();
  p.s().w.Step(0.0625f);
  p.s().w.Step(0.0625f);  // the delay reaches 0 here
  EXPECT_EQ(object.Position().x, 2.0f);
  p.s().w.Step(0.0625f);
  EXPECT_FLOAT_EQ(object.Position().x, 2.0f - 0.0625f);
}

// A delay below zero counts as already over: the single frame of 0.5 s at speed 1 brings the stone
// from 2 to 1.5.
TEST(Pickup, ANegativeDelayHomesAtOnce) {
  PickupScene p;
  Collectable& stone = p.Spawn({.delay = -1, .speed = 1, .at = {2, 0, 0}});
  host::SceneObject& object = stone.Object();
  p.s().w.Step(0.5f);
  EXPECT_FLOAT_EQ(object.Position().x, 1.5f);
}

// A speed of 0 gives a step of length 0, which never covers a distance of 3. At distance 0 the
// same step is enough, so arrival has to include the case where step and distance are equal.
TEST(Pickup, ASpeedOfZeroNeverPaysUnlessAlreadyOnTheTarget) {
  PickupScene p;
  Collectable& far = p.Spawn({.speed = 0, .at = {3, 0, 0}});
  host::Ref<host::SceneObject> farObject = &far.Object();
  p.s().w.Step(0.5f, 10);
  EXPECT_TRUE(farObject.Alive());
  EXPECT_EQ(farObject->Position().x, 3.0f);
  EXPECT_EQ(p.s().wallet->CurrentStones(), 0.0f);

  Collectable& onTarget = p.Spawn({.speed = 0, .at = p.s().digger->Position()});
  host::Ref<host::SceneObject> onObject = &onTarget.Object();
  p.s().w.Step(0.5f);
  EXPECT_FALSE(onObject.Alive());
  EXPECT_EQ(p.s().wallet->CurrentStones(), 1.0f);
}

// Speed 100 for 0.1 s is a reach of 10 units, so each coin crosses its one unit and pays within a
// single frame.
TEST(Pickup, ACoinPaysItsValueAndAnUnsetValuePaysZeroButStillSaves) {
  PickupScene p;
  p.Spawn({.isCoin = true, .speed = 100}, 4.2f);
  // Cleared so that the list holds only what the coins cause to be written.
  p.s().store->writes.clear();
  p.s().w.Step(0.1f);
  EXPECT_EQ(p.s().wallet->CurrentMoney(), 4.2f);
  EXPECT_EQ(p.s().wallet->CurrentStones(), 0.0f);
  EXPECT_EQ(p.s().store->writes, (std::vector<std::string>{"float CurrentMoney"}));

  // No coin value is passed, so Spawn gives 0. The balance stays at 4.2, yet a second write is
  // added to the first.
  p.Spawn({.isCoin = true, .speed = 100});
  p.s().w.Step(0.1f);
  EXPECT_EQ(p.s().wallet->CurrentMoney(), 4.2f);
  EXPECT_EQ(p.s().store->writes.size(), 2u);
}

// A template's own CoinValue never reaches a copy; a value the spawner gives is kept even
// when the copy's component is switched on, and so created, only after it was given.
TEST(Pickup, ACoinPaysWhatItsSpawnerGaveNotWhatItsTemplateSays) {
  PickupScene p;
  host::SceneObject& t = p.s().w.Create("Coin", nullptr, /*isTemplate=*/true);
  Collectable& c = p.s().Add<Collectable>(t);
  p.s().Field<bool>(c, "_isCoin") = true;
  p.s().Field<float>(c, "_suckSpeed") = 100;
  p.s().Field<float>(c, "CoinValue") = 9;

  host::SceneObject* unset = host::scene::Instantiate(t, {1, 0, 0}, host::Quat::Identity());
  EXPECT_EQ(unset->GetComponent<Collectable>()->CoinValue(), 0.0f) << "the template's value is not the coin's";

  // Copies made from here on start with the component off, so it is created only at the later
  // SetEnabled(true). A reset of the value at that point would wipe out the 4 given before it.
  c.SetEnabled(false);
  host::SceneObject* late = host::scene::Instantiate(t, {1, 0, 0}, host::Quat::Identity());
  Collectable* coin = late->GetComponent<Collectable>();
  coin->SetCoinValue(4);
  coin->SetEnabled(true);
  EXPECT_EQ(coin->CoinValue(), 4.0f);
  // Both copies reach the digger in this frame. The first pays 0 and the second 4, so the total
  // also shows that the template's 9 was paid by neither.
  p.s().w.Step(0.1f);
  EXPECT_EQ(p.s().wallet->CurrentMoney(), 4.0f);
}

// The digger moves level with the coin, so the second step runs along x alone and z stays at 9. A
// target remembered from the spawn would have taken the coin on to z = 8.
TEST(Pickup, FollowsTheDiggersCurrentPosition) {
  PickupScene p;
  Collectable& coin = p.Spawn({.isCoin = true, .speed = 1, .at = {0, 0, 10}}, 1);
  host::SceneObject& object = coin.Object();
  p.s().w.Step(1.0f);
  EXPECT_NEAR(object.Position().z, 9.0f, 1e-5f);
  p.s().digger->SetPosition({10, 0, 9});
  p.s().w.Step(1.0f);
  EXPECT_NEAR(object.Position().x, 1.0f, 1e-5f);
  EXPECT_NEAR(object.Position().z, 9.0f, 1e-5f);
}

TEST(Pickup, StartsItsSpinAtARandomPointOfTheCycle) {
  PickupScene p;
  // Speed 0 keeps both pickups one unit away from the digger, so neither is collected while its
  // animator is examined.
  Collectable& a = p.Spawn({.speed = 0, .withAnimator = true});
  Collectable& b = p.Spawn({.speed = 0, .withAnimator = true});
  p.s().w.Step(0.1f);
  auto* animA = a.GetComponent<TestAnimator>();
  auto* animB = b.GetComponent<TestAnimator>();
  ASSERT_EQ(animA->plays.size(), 1u);
  ASSERT_EQ(animB->plays.size(), 1u);
  EXPECT_EQ(animA->plays[0].state, "Coin360");
  EXPECT_EQ(animA->plays[0].layer, 0);
  EXPECT_GE(animA->plays[0].time, 0.0f);
  EXPECT_LE(animA->plays[0].time, 1.0f);
  EXPECT_NE(animA->plays[0].time, animB->plays[0].time);
  p.s().w.Step(0.1f, 3);
  EXPECT_EQ(animA->plays.size(), 1u) << "only at the first frame";
}

// The stone is five units away with speed 0, so only the direct calls can pay. The second comes
// before another frame has run and must add nothing: the balance stays 7, not 14.
TEST(Pickup, CollectCreditsItsValueOnceAndDestroysThePickup) {
  PickupScene p;
  Collectable& c = p.Spawn({.speed = 0, .value = 7, .at = {5, 0, 0}});
  host::Ref<host::SceneObject> object = &c.Object();
  c.Collect();
  c.Collect();
  EXPECT_EQ(p.s().wallet->CurrentMoney(), 7.0f);
  EXPECT_EQ(p.s().store->Float("CurrentMoney"), 7.0f);
  p.s().w.Step(0.1f);
  EXPECT_FALSE(object.Alive());
  EXPECT_EQ(p.s().wallet->CurrentMoney(), 7.0f);
}

// The scene is built by hand because PickupScene always has a digger. Two seconds at speed 5 would
// be ten units of travel, so any homing, even towards the origin, would show in the exact
// comparison.
TEST(Pickup, APickupWithNoDiggerWaitsWhereItIs) {
  SceneOptions o;
  o.withDigger = false;
  o.withShop = false;
  EconomyScene s(o);
  host::SceneObject& obj = s.w.Create("Stone");
  obj.SetPosition({1, 2, 3});
  s.Field<float>(s.Add<Collectable>(obj), "_suckSpeed") = 5;
  s.Launch();
  s.w.Step(0.5f, 4);
  EXPECT_TRUE(obj.Position().ExactlyEquals({1, 2, 3}));
}

}  // namespace
}  // namespace econtest
