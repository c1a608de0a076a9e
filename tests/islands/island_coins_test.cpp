// The digger in a buy zone: one payment per frame while it has whole money, the coin
// volleys that follow each payment, the pooled coins' flight, and leaving or finishing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "digger/buy_coin.h"
#include "digger/dig.h"
#include "engine/physics/physics_components.h"
#include "tests/islands/island_fixture.h"

namespace {

using host::Ref;
using host::Vec3;
using isltest::IslandWorld;
using isltest::TestIsland;

// At 1/60 s a frame is shorter than the 0.02 s physics step but longer than the 0.01 s countdown
// that a payment arms.
constexpr float kFrame = 1.0f / 60.0f;

// Builds an island for sale and a digger with its own coin pool. The default cost is high enough
// that the short tests never finish the purchase, and the private settings of the digger and coins
// are written by field name before the world starts.
struct Payer {
  Payer(int poolSize, float perVolley, float delay, float speed, int cost = 100000) {
    island = &iw.Add("Island", 1, 0, cost, false);
    // Lets a test call OnZoneEnter and OnZoneExit directly, without waiting for the physics to
    // notice an overlap.
    trigger = &iw.w.Add<isltest::FakeTrigger>(*island->buyZone);
    host::SceneObject& digger = iw.w.Create("Digger");
    dig = &iw.w.Add<game::Dig>(digger);
    std::vector<Ref<game::BuyCoin>> list;
    for (int i = 0; i < poolSize; ++i) {
      host::SceneObject& coin = iw.w.Create("Coin" + std::to_string(i));
      // An inactive object is how a waiting coin is told from a flying one; CoinsInFlight counts
      // the active ones.
      coin.SetActive(false);
      coins.push_back(&iw.w.Add<game::BuyCoin>(coin));
      iw.w.Field<float>(*coins.back(), "_speed") = speed;
      list.emplace_back(coins.back());
    }
    iw.w.Field<std::vector<Ref<game::BuyCoin>>>(*dig, "_buyCoinsList") = list;
    iw.w.Field<float>(*dig, "_buyCoinSpawnCount") = perVolley;
    iw.w.Field<float>(*dig, "_buyCoinSpawnDelay") = delay;
  }

  // A real trigger box on the buy zone, at the digger's place, and a kinematic body with a
  // box on the digger: entering and leaving go through the physics.
  void UseRealZone() {
    // Call this before StartWithMoney, as both users do, so the digger begins inside the zone. The
    // body is kinematic and without gravity, so it stays where the test puts it.
    island->buyZone->SetPosition(Vec3(0, 0, 0));
    auto& zone = iw.w.Add<engine::BoxCollider>(*island->buyZone);
    zone.size = Vec3(2, 2, 2);
    zone.isTrigger = true;
    host::SceneObject& digger = dig->Object();
    auto& body = iw.w.Add<engine::RigidBody>(digger);
    body.isKinematic = true;
    body.useGravity = false;
    iw.w.Add<engine::BoxCollider>(digger).size = Vec3(0.5f, 0.5f, 0.5f);
  }

  float& Timer() { return iw.w.Field<float>(*dig, "_buyCoinSpawnTimer"); }
  // Null means that the digger is not paying for any island.
  game::Island* Remembered() { return iw.w.Field<Ref<game::Island>>(*dig, "_tempBuyIsland").Get(); }
  int CoinsInFlight() const {
    int n = 0;
    for (const game::BuyCoin* c : coins) n += c->Object().ActiveSelf() ? 1 : 0;
    return n;
  }

  IslandWorld iw;
  TestIsland* island = nullptr;
  isltest::FakeTrigger* trigger = nullptr;
  game::Dig* dig = nullptr;
  std::vector<game::BuyCoin*> coins;
};

// perVolley is fractional while coins are whole: 2.5 gives three coins, and zero or less gives
// none.
struct RhythmCase {
  const char* name;
  float perVolley;
  int coinsPerVolley;
};

class VolleyRhythm : public ::testing::TestWithParam<RhythmCase> {};

// The pool of 60 cannot run dry here: the largest case shoots three coins in each of seven frames,
// 21 in all.
TEST_P(VolleyRhythm, OneVolleyPerFrameOneFrameAfterEachPayment) {
  const RhythmCase& c = GetParam();
  // Coins of speed 0 stay in the air, so every coin shot stays counted.
  Payer p(60, c.perVolley, 0.3f, 0.0f);
  p.iw.StartWithMoney(1e6f);
  p.dig->OnZoneEnter(*p.trigger);
  ASSERT_EQ(p.Remembered(), p.island->island);

  int cost = p.island->island->CurrentCost();
  for (int frame = 1; frame <= 8; ++frame) {
    p.iw.w.Step(kFrame);
    EXPECT_LT(p.island->island->CurrentCost(), cost) << "frame " << frame;
    cost = p.island->island->CurrentCost();
    // Each payment sets the countdown to 0.01 again, so it reads the same after every frame. The
    // next frame, about 0.017 s, outlasts it and releases the volley. The 0.3 s delay therefore
    // never slows the volleys while payments continue.
    EXPECT_FLOAT_EQ(p.Timer(), 0.01f) << "frame " << frame;
    // The first payment arms the countdown; its volley flies in the next frame.
    EXPECT_EQ(p.CoinsInFlight(), c.coinsPerVolley * (frame - 1)) << "frame " << frame;
  }

  // Coins appear within half a unit of a point one unit above the digger, and head for the
  // island's root rather than for its buy zone. The small margin allows for float rounding.
  const Vec3 lift = p.dig->Object().Position() + Vec3(0, 1, 0);
  for (const game::BuyCoin* coin : p.coins) {
    if (!coin->Object().ActiveSelf()) continue;
    EXPECT_TRUE(coin->Destination() == p.island->root->Position());
    EXPECT_LE(host::Distance(coin->Object().Position(), lift), 0.5f + 1e-5f);
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, VolleyRhythm,
                         ::testing::Values(RhythmCase{"TwoAndAHalfShowsThree", 2.5f, 3},
                                           RhythmCase{"One", 1.0f, 1},
                                           RhythmCase{"ZeroPaysWithoutCoins", 0.0f, 0},
                                           RhythmCase{"NegativePaysWithoutCoins", -1.0f, 0}),
                         [](const ::testing::TestParamInfo<RhythmCase>& info) { return std::string(info.param.name); });

TEST(IslandCoins, ThousandCostPurchaseThroughTheFrameLoop) {
  // Fast coins come and go every frame while the island's frame hook sleeps and wakes.
  Payer p(400, 1, 0.3f, 1000.0f, 1000);
  p.iw.StartWithMoney(100000);
  p.dig->OnZoneEnter(*p.trigger);
  std::vector<int> payments;
  // The frame limit makes a stalled purchase fail the checks below instead of looping forever.
  for (int frame = 0; frame < 600 && !p.island->island->Activated(); ++frame) {
    const float before = p.iw.wallet->CurrentMoney();
    p.iw.w.Step(kFrame);
    payments.push_back(static_cast<int>(before - p.iw.wallet->CurrentMoney()));
  }
  // The same figures as paying by hand once a frame: 1, 1, 1, then growing.
  ASSERT_GE(payments.size(), 12u);
  EXPECT_EQ(std::vector<int>(payments.begin(), payments.begin() + 12),
            (std::vector<int>{1, 1, 1, 2, 2, 3, 3, 3, 4, 4, 5, 5}));
  ASSERT_TRUE(p.island->island->Activated());
  // The digger lets go of a bought island only in the step after the purchase, so one more frame
  // is needed.
  p.iw.w.Step(kFrame);
  EXPECT_EQ(p.Remembered(), nullptr);
}

// With 0.7 there is no whole unit to pay, so neither the cost, the money nor the countdown may
// move. The island stays remembered, which lets payment resume without entering the zone again.
TEST(IslandCoins, BelowOneWholeUnitNothingIsPaidButTheIslandIsRemembered) {
  Payer p(10, 2, 0.3f, 0.0f);
  p.iw.StartWithMoney(0.7f);
  p.dig->OnZoneEnter(*p.trigger);
  p.iw.w.Step(kFrame, 5);
  EXPECT_EQ(p.island->island->CurrentCost(), 100000);
  EXPECT_FLOAT_EQ(p.iw.wallet->CurrentMoney(), 0.7f);
  EXPECT_EQ(p.Timer(), 0.0f);
  EXPECT_EQ(p.CoinsInFlight(), 0);
  EXPECT_EQ(p.Remembered(), p.island->island);

  // Payment resumes as soon as there is a whole unit again.
  p.iw.wallet->ModifyMoney(4);
  p.iw.w.Step(kFrame);
  EXPECT_EQ(p.island->island->CurrentCost(), 99999);
  // The first payment only armed the countdown; its two coins appear one frame later.
  p.iw.w.Step(kFrame);
  EXPECT_EQ(p.CoinsInFlight(), 2);
}

TEST(IslandCoins, PoolRunningDryShootsWhatItHasAndPaymentGoesOn) {
  Payer p(4, 3, 0.3f, 0.0f);
  p.iw.StartWithMoney(1e6f);
  p.dig->OnZoneEnter(*p.trigger);
  // Nothing flies in frame 1, three coins in frame 2, and in frame 3 only the last of the four is
  // left. At speed 0 no coin returns, so the count stays at four while the cost keeps falling.
  const int inFlight[] = {0, 3, 4, 4, 4};
  for (int frame = 1; frame <= 5; ++frame) {
    const int before = p.island->island->CurrentCost();
    p.iw.w.Step(kFrame);
    EXPECT_EQ(p.CoinsInFlight(), inFlight[frame - 1]) << "frame " << frame;
    EXPECT_LT(p.island->island->CurrentCost(), before) << "frame " << frame;
  }
}

// Paying 1 out of 1.5 leaves 0.5, which is less than a whole unit. The payment counts, but the
// countdown stays at zero and no coin follows.
TEST(IslandCoins, LastWholeUnitPaysWithoutArmingAVolley) {
  Payer p(10, 2, 0.3f, 0.0f);
  p.iw.StartWithMoney(1.5f);
  p.dig->OnZoneEnter(*p.trigger);
  p.iw.w.Step(kFrame);
  EXPECT_EQ(p.island->island->CurrentCost(), 99999);
  EXPECT_FLOAT_EQ(p.iw.wallet->CurrentMoney(), 0.5f);
  EXPECT_EQ(p.Timer(), 0.0f);
  p.iw.w.Step(kFrame, 3);
  EXPECT_EQ(p.CoinsInFlight(), 0);
}

TEST(IslandCoins, LeavingTheZoneStopsPaymentWhileCoinsInTheAirArrive) {
  Payer p(30, 2, 0.3f, 20.0f);
  p.UseRealZone();
  p.iw.StartWithMoney(1e6f);
  p.iw.w.Step(kFrame, 4);
  ASSERT_EQ(p.Remembered(), p.island->island);
  ASSERT_GT(p.CoinsInFlight(), 0);
  p.dig->Object().SetPosition(Vec3(0, 0, -5));

  const int cost = p.island->island->CurrentCost();
  // Leaving is noticed by the physics, so this single frame has to include a physics step for the
  // island to be forgotten.
  p.iw.w.Step(kFrame);
  EXPECT_EQ(p.Remembered(), nullptr);
  EXPECT_EQ(p.Timer(), 0.0f);
  // Two seconds give the coins already shot time to land. The cost must not change meanwhile,
  // since landing coins pay nothing; the money went at the payment.
  p.iw.w.Step(kFrame, 120);
  EXPECT_EQ(p.island->island->CurrentCost(), cost);
  EXPECT_EQ(p.CoinsInFlight(), 0);
  for (const game::BuyCoin* coin : p.coins) {
    // A destination still at zero marks a coin that was never shot, so only the others have to be
    // at the island's root.
    if (coin->Destination() != Vec3::Zero()) {
      EXPECT_TRUE(coin->Object().Position() == p.island->root->Position());
    }
  }
}

// Walking out of the real zone between two frames, at every phase of the 0.02 s physics
// steps against 1/60 s frames (some frames take no step): payment stops at the next payment
// step, the volley armed by the last payment still flies, as after every payment, and
// nothing more.
TEST(IslandCoins, LeavingTheRealZoneStopsPaymentAtTheNextPaymentStep) {
  // Six frames last 0.1 s, exactly five physics steps, after which the pattern repeats. Starting
  // the exit after 6 to 11 frames therefore meets each phase once.
  for (int framesInside = 6; framesInside < 12; ++framesInside) {
    Payer p(400, 1, 0.3f, 0.0f);
    p.UseRealZone();
    host::SceneObject& digger = p.dig->Object();
    p.iw.StartWithMoney(1e6f);
    p.iw.w.Step(kFrame, framesInside);
    ASSERT_EQ(p.Remembered(), p.island->island) << framesInside;

    // Both values are read before the digger moves, so any later payment or extra volley shows up
    // as a difference.
    const int cost = p.island->island->CurrentCost();
    const int shot = p.CoinsInFlight();
    digger.SetPosition(Vec3(50, 0, 0));
    p.iw.w.Step(kFrame, 10);
    EXPECT_EQ(p.Remembered(), nullptr) << framesInside;
    EXPECT_EQ(p.island->island->CurrentCost(), cost) << "no payment after leaving, " << framesInside << " frames in";
    EXPECT_EQ(p.CoinsInFlight(), shot + 1) << "one volley for the last payment, " << framesInside << " frames in";
    EXPECT_EQ(p.Timer(), 0.0f) << framesInside;
  }
}

// volleysAfterPurchase includes the volley armed by the last payment, so 1 means nothing further
// and 2 means one more.
struct FinishCase {
  const char* name;
  float delay;
  int volleysAfterPurchase;
};

class PurchaseFinish : public ::testing::TestWithParam<FinishCase> {};

TEST_P(PurchaseFinish, BoughtIslandIsDroppedByTheNextPaymentStep) {
  const FinishCase& c = GetParam();
  Payer p(400, 1, c.delay, 0.0f, 100);
  p.iw.StartWithMoney(500);
  p.dig->OnZoneEnter(*p.trigger);

  int frame = 0;
  while (!p.island->island->Activated() && frame < 200) {
    p.iw.w.Step(kFrame);
    ++frame;
    if (!p.island->island->Activated()) {
      // The first payment has no volley yet, so after frame n there are n - 1 coins in the air; at
      // speed 0 none of them lands.
      ASSERT_EQ(p.CoinsInFlight(), frame - 1) << "one volley per frame while paying";
    }
  }
  ASSERT_TRUE(p.island->island->Activated());
  ASSERT_GT(frame, 3) << "the payments grow over several frames";
  // The purchase and the letting go are separate steps: the island is still held at the end of the
  // buying frame and dropped in the next.
  EXPECT_EQ(p.Remembered(), p.island->island) << "still remembered in the frame of the purchase";
  const int shotByThen = p.CoinsInFlight();
  const float moneyAfterPurchase = p.iw.wallet->CurrentMoney();

  p.iw.w.Step(kFrame);
  EXPECT_EQ(p.Remembered(), nullptr);
  EXPECT_EQ(p.CoinsInFlight(), shotByThen + 1);  // the volley armed by the last payment
  p.iw.w.Step(kFrame, 10);
  // Ten frames are about 0.17 s. A 0.01 s delay runs out in that time and gives one more volley; a
  // 0.5 s delay does not, so the zero countdown below shows that it was cleared, not run down.
  EXPECT_EQ(p.CoinsInFlight(), shotByThen + c.volleysAfterPurchase);
  EXPECT_EQ(p.Timer(), 0.0f);
  EXPECT_FLOAT_EQ(p.iw.wallet->CurrentMoney(), moneyAfterPurchase);
}

INSTANTIATE_TEST_SUITE_P(Delays, PurchaseFinish,
                         ::testing::Values(FinishCase{"LongDelayNoFurtherVolley", 0.5f, 1},
                                           FinishCase{"ShortDelayOneFurtherVolley", 0.01f, 2}),
                         [](const ::testing::TestParamInfo<FinishCase>& info) { return std::string(info.param.name); });

// The flight is 5 units at speed 10, so 0.5 s: frames of 0.125 s arrive in the fourth, and a
// single frame of 1 s is already enough.
struct FlightCase {
  float dt;
  int arrivalFrame;
};

class CoinFlight : public ::testing::TestWithParam<FlightCase> {};

TEST_P(CoinFlight, ArrivesWhenTheFlightTimeReachesHalfASecondAndReturnsToThePool) {
  const FlightCase& c = GetParam();
  Payer p(1, 1, 0.3f, 10.0f);
  p.iw.StartWithMoney(0);
  game::BuyCoin& coin = *p.coins[0];
  p.dig->ShootByCoin();  // takes the only coin out of the pool
  ASSERT_TRUE(coin.Object().ActiveSelf());
  // Replaces the starting place near the digger, so that the distance is exactly 5.
  coin.Object().SetPosition(Vec3(0, 0, 0));
  coin.SetDestination(Vec3(5, 0, 0));

  for (int frame = 1; frame < c.arrivalFrame; ++frame) {
    p.iw.w.Step(c.dt);
    ASSERT_TRUE(coin.Object().ActiveSelf()) << "frame " << frame;
  }
  p.iw.w.Step(c.dt);
  EXPECT_FALSE(coin.Object().ActiveSelf());
  // The coin must be set on its destination exactly. In the 1 s case the speed alone would carry
  // it 10 units, twice the distance.
  EXPECT_TRUE(coin.Object().Position().ExactlyEquals(Vec3(5, 0, 0)));

  // Back in the pool: the next volley shoots it again.
  p.dig->ShootByCoin();
  // The pool has just this one coin, so a second shot works only if landing gave it back.
  EXPECT_TRUE(coin.Object().ActiveSelf());
}

INSTANTIATE_TEST_SUITE_P(FrameTimes, CoinFlight,
                         ::testing::Values(FlightCase{0.1f, 5}, FlightCase{0.125f, 4}, FlightCase{0.25f, 2},
                                           FlightCase{0.05f, 10}, FlightCase{1.0f, 1}));

TEST(IslandCoins, PoolHandsCoinsOutInTurn) {
  Payer p(3, 1, 0.3f, 0.0f);
  p.iw.StartWithMoney(0);
  // Returns the index of the coin that this shot switched on, or -1 if there was none.
  auto shoot = [&p]() {
    std::vector<bool> before;
    for (auto* c : p.coins) before.push_back(c->Object().ActiveSelf());
    p.dig->ShootByCoin();
    for (size_t i = 0; i < p.coins.size(); ++i)
      if (!before[i] && p.coins[i]->Object().ActiveSelf()) return static_cast<int>(i);
    return -1;
  };
  EXPECT_EQ(shoot(), 0);
  EXPECT_EQ(shoot(), 1);
  // A returned coin goes to the back of the line: coin 2, still waiting, is shot before coin 0
  // comes round again.
  p.dig->ReturnToPool(p.coins[0]);
  // The coin must be inactive before the next shot, or shoot() could not see it being switched on.
  p.coins[0]->Object().SetActive(false);
  EXPECT_EQ(shoot(), 2);
  EXPECT_EQ(shoot(), 0);
  EXPECT_EQ(shoot(), -1);  // empty: nothing shot, nothing broken
}

// An island is remembered only when the zone has the buy tag and an island stands above it in the
// hierarchy. The untagged zone lacks the first and the loose one the second.
TEST(IslandCoins, ZoneEntryFindsTheNearestIslandAbove) {
  Payer p(5, 1, 0.3f, 0.0f);
  TestIsland& other = p.iw.Add("Other", 3, 0, 50, false);
  auto& otherTrigger = p.iw.w.Add<isltest::FakeTrigger>(*other.buyZone);
  host::SceneObject& loose = p.iw.w.Create("LooseZone");
  loose.SetTag("BuyIsland");
  auto& looseTrigger = p.iw.w.Add<isltest::FakeTrigger>(loose);
  host::SceneObject& untagged = p.iw.w.Create("Untagged", p.island->root);
  auto& untaggedTrigger = p.iw.w.Add<isltest::FakeTrigger>(untagged);
  p.iw.StartWithMoney(100);

  p.dig->OnZoneEnter(untaggedTrigger);
  EXPECT_EQ(p.Remembered(), nullptr);
  p.dig->OnZoneEnter(*p.trigger);
  EXPECT_EQ(p.Remembered(), p.island->island);
  p.dig->OnZoneEnter(otherTrigger);  // a second zone replaces the first
  EXPECT_EQ(p.Remembered(), other.island);
  p.dig->OnZoneExit(*p.trigger);  // leaving any buy zone clears it
  EXPECT_EQ(p.Remembered(), nullptr);

  // A buy zone with no island above it leads to no payment.
  p.dig->OnZoneEnter(looseTrigger);
  EXPECT_EQ(p.Remembered(), nullptr);
  p.iw.w.Step(kFrame, 3);
  EXPECT_FLOAT_EQ(p.iw.wallet->CurrentMoney(), 100.0f);
  EXPECT_EQ(p.Timer(), 0.0f);
}

// Both ways of destroying are tried after a payment has been made, so the digger is holding the
// island when it goes.
TEST(IslandCoins, DestroyedIslandIsNotPaid) {
  for (bool immediate : {true, false}) {
    Payer p(5, 1, 0.3f, 0.0f);
    p.iw.StartWithMoney(100);
    p.dig->OnZoneEnter(*p.trigger);
    p.iw.w.Step(kFrame);
    const float money = p.iw.wallet->CurrentMoney();
    ASSERT_LT(money, 100.0f);
    if (immediate) {
      host::scene::DestroyImmediate(*p.island->root);
    } else {
      host::scene::Destroy(*p.island->root);  // gone at the end of the next frame
    }
    p.iw.w.Step(kFrame, 3);
    // With the deferred destroy the object lasts through the next frame, yet no money may leave
    // even then: an island marked for destruction already counts as gone.
    EXPECT_FLOAT_EQ(p.iw.wallet->CurrentMoney(), money) << (immediate ? "immediate" : "end of frame");
    EXPECT_EQ(p.Timer(), 0.0f);
  }
}

}  // namespace
