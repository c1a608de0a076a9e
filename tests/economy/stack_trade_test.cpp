// The digger's stone stack and the trade zones: stacking, the market sale and its coin
// burst, the shop zone.
#include <gtest/gtest.h>

#include <memory>

#include "economy_scene.h"

namespace econtest {
namespace {

// One frame at 60 per second. The tests that wait for coins step 240 of these, which is four
// seconds.
constexpr float kFrame = 1.0f / 60.0f;

// Copies of templates that are in the scene now.
std::vector<Collectable*> PickupsInScene(EconomyScene& s) {
  // Collects the live pickups. Objects waiting for destruction are left out, so a coin that has
  // paid no longer counts. The walk up the parents also drops objects that sit below a template
  // without being marked as one themselves.
  std::vector<Collectable*> out;
  s.w.scene().ForEach([&](host::SceneObject& o) {
    if (o.IsTemplate() || o.DestroyPending()) return;
    for (host::SceneObject* p = o.Parent(); p; p = p->Parent())
      if (p->IsTemplate()) return;
    if (auto* c = o.GetComponent<Collectable>()) out.push_back(c);
  });
  return out;
}

// Counts each slot's own active flag, whatever the state of its parents.
int SlotsShown(EconomyScene& s) {
  int shown = 0;
  for (host::SceneObject* slot : s.slots) shown += slot->ActiveSelf() ? 1 : 0;
  return shown;
}

// Both pointers refer into the scene given to MakeZone and own nothing, so a Zone must not be used
// after that scene is gone.
struct Zone {
  host::SceneObject* object;
  TestTrigger* trigger;
};

// Makes a tagged object with a trigger on it. The tests hand the trigger to OnZoneEnter and
// OnZoneExit themselves, so no physics contact is needed, and the position matters just for where
// coins appear.
Zone MakeZone(EconomyScene& s, const char* name, const char* tag, host::Vec3 at) {
  host::SceneObject& o = s.w.Create(name);
  o.SetTag(tag);
  o.SetPosition(at);
  return {&o, &s.Add<TestTrigger>(o)};
}

// Returns a launched scene on the heap. The tests take a reference to it, which stays good as long
// as they keep the returned owner in scope.
std::unique_ptr<EconomyScene> Launched(SceneOptions o = {}) {
  auto s = std::make_unique<EconomyScene>(o);
  s->Launch();
  return s;
}

TEST(StoneStack, HiddenAtTheDiggersFirstFrame) {
  EconomyScene s;
  // Every slot is switched on before the launch, so finding none shown proves that the launch hid
  // them.
  for (host::SceneObject* slot : s.slots) slot->SetActive(true);
  s.Launch();
  EXPECT_EQ(SlotsShown(s), 0);
}

TEST(StoneStack, TheEleventhStoneWrapsToTheFirstSlotAndIsStillCounted) {
  auto owner = Launched();
  EconomyScene& s = *owner;
  // Stone number i lights slot i - 1, and the slots lit before it stay on.
  for (int i = 1; i <= 10; ++i) {
    s.dig->AddStone();
    EXPECT_EQ(SlotsShown(s), i);
    EXPECT_TRUE(s.slots[static_cast<size_t>(i - 1)]->ActiveSelf());
  }
  // All ten slots are lit by now, so the eleventh stone reuses slot 0 and the count shown stays at
  // 10. The next index becomes 1, while the wallet still counts 11.
  s.dig->AddStone();
  EXPECT_EQ(SlotsShown(s), 10);
  EXPECT_EQ(s.wallet->CurrentStones(), 11.0f);
  EXPECT_EQ(s.Field<int>(*s.dig, "_currentStoneIndex"), 1);

  // The sale has to hide all ten slots although the index stands at 1, so clearing just the slots
  // below the index would not be enough.
  Zone market = MakeZone(s, "Market", "Market", {0, 0, 0});
  s.dig->OnZoneEnter(*market.trigger);
  EXPECT_EQ(SlotsShown(s), 0);
  EXPECT_EQ(s.Field<int>(*s.dig, "_currentStoneIndex"), 0);
  s.dig->AddStone();
  EXPECT_TRUE(s.slots[0]->ActiveSelf());
  EXPECT_EQ(SlotsShown(s), 1);
}

TEST(StoneStack, WithoutSlotsAStoneIsStillCounted) {
  SceneOptions o;
  // With no slots there is nothing to light and nothing to wrap around. The index must stay at 0
  // while the wallet and the store still count the stones.
  o.stackSlots = 0;
  auto owner = Launched(o);
  EconomyScene& s = *owner;
  s.dig->AddStone();
  s.dig->AddStone();
  EXPECT_EQ(s.wallet->CurrentStones(), 2.0f);
  EXPECT_EQ(s.store->Float("CurrentStones"), 2.0f);
  EXPECT_EQ(s.Field<int>(*s.dig, "_currentStoneIndex"), 0);
}

TEST(StoneStack, AnIndexOutOfRangeStartsAgainAtTheFirstSlot) {
  auto owner = Launched();
  EconomyScene& s = *owner;
  // Both bad values lead to slot 0: -4 lies below the range and 99 beyond it. Each time the stone
  // is shown there and the index moves on to 1.
  s.Field<int>(*s.dig, "_currentStoneIndex") = -4;
  s.dig->AddStone();
  EXPECT_TRUE(s.slots[0]->ActiveSelf());
  s.Field<int>(*s.dig, "_currentStoneIndex") = 99;
  s.dig->AddStone();
  EXPECT_EQ(s.Field<int>(*s.dig, "_currentStoneIndex"), 1);
  EXPECT_EQ(s.wallet->CurrentStones(), 2.0f);
}

TEST(MarketSale, SevenStonesAtThreeWithFiveCoinsPayTwentyOneAsTheCoinsArrive) {
  auto owner = Launched();
  EconomyScene& s = *owner;
  for (int i = 0; i < 7; ++i) s.dig->AddStone();
  s.w.Step(1.0f);  // the popup clears
  // Adding stones writes to the store too. Clearing the log here leaves just the writes of the
  // sale for the check below.
  s.store->writes.clear();
  Zone market = MakeZone(s, "Market", "Market", {4, 0, 2});

  s.dig->OnZoneEnter(*market.trigger);
  // The stones leave at once, but the money travels with the coins and is credited when they reach
  // the digger.
  EXPECT_EQ(s.wallet->CurrentStones(), 0.0f);
  EXPECT_EQ(s.wallet->CurrentMoney(), 0.0f) << "the sale itself credits nothing";
  EXPECT_EQ(s.store->writes, (std::vector<std::string>{"float CurrentStones"}));
  EXPECT_EQ(s.popupText->Text(), "-7");
  std::vector<Collectable*> coins = PickupsInScene(s);
  ASSERT_EQ(coins.size(), 5u);
  for (Collectable* coin : coins) {
    // Seven stones over five coins at 3 each gives 1.4 * 3 = 4.2 per coin. The exact check repeats
    // the order of the calculation, dividing before multiplying, since another order could differ
    // in the last bit.
    EXPECT_EQ(coin->CoinValue(), 7.0f / 5.0f * 3.0f);
    EXPECT_FLOAT_EQ(coin->CoinValue(), 4.2f);
    host::Vec3 p = coin->Object().Position();
    // The zone lies at height 0 and the coins start 1.5 above it, scattered by up to half a unit
    // along x and z.
    EXPECT_NEAR(p.y, 1.5f, 1e-6f);
    EXPECT_LE(std::abs(p.x - 4.0f), 0.5f);
    EXPECT_LE(std::abs(p.z - 2.0f), 0.5f);
  }

  // The coins fly back to the digger (at the origin) and pay on arrival.
  s.w.Step(kFrame, 240);
  EXPECT_TRUE(PickupsInScene(s).empty());
  EXPECT_EQ(s.wallet->CurrentMoney(), 21.0f);
  EXPECT_EQ(s.store->Float("CurrentMoney"), 21.0f);
  EXPECT_EQ(s.moneyText->Text(), "21");
}

TEST(MarketSale, CoinBurstDrawsItsRandomNumbersInOrder) {
  auto owner = Launched();
  EconomyScene& s = *owner;
  for (int i = 0; i < 4; ++i) s.dig->AddStone();
  const host::Vec3 zone(-3, 2, 5);
  Zone market = MakeZone(s, "Market", "Market", zone);

  // The generator is seeded alike before the sale and before the replay below, so both draw the
  // same sequence.
  host::random::Seed(77);
  s.dig->OnZoneEnter(*market.trigger);
  std::vector<Collectable*> coins = PickupsInScene(s);
  ASSERT_EQ(coins.size(), 5u);

  host::random::Seed(77);
  // Each coin takes four draws: x offset, z offset, upward strength, outward strength. One draw
  // added, dropped or swapped would shift the values of the coins after it. The comparison also
  // needs PickupsInScene to return the coins in the order they were spawned.
  for (Collectable* coin : coins) {
    const float dx = host::random::Range(-0.5f, 0.5f);
    const float dz = host::random::Range(-0.5f, 0.5f);
    const float up = host::random::Range(0.25f, 2.5f);
    const float out = host::random::Range(0.5f, 1.5f);
    const host::Vec3 at(zone.x + dx, zone.y + 1.5f, zone.z + dz);
    EXPECT_TRUE(coin->Object().Position().ExactlyEquals(at));
    EXPECT_EQ(coin->Object().Rotation(), host::Quat::Identity());
    auto* body = coin->GetComponent<FakeBody>();
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->forces.size(), 2u);
    // With its factor between 0.25 and 2.5, the upward force lies between 25 and 250.
    EXPECT_TRUE(body->forces[0].ExactlyEquals(host::Vec3::Up() * 100.0f * up));
    // The outward force points from the zone to the coin and has a strength between 25 and 75.
    EXPECT_TRUE(body->forces[1].ExactlyEquals((at - zone).Normalized() * 50.0f * out));
    // The coin starts 1.5 above the zone and at most about 0.71 to the side, so the upward part of
    // the unit direction is at least about 0.9.
    EXPECT_GT(body->forces[1].y, 0.0f) << "the outward push points mostly up";
  }
}

TEST(MarketSale, NoStonesSpawnsNothingButStillResetsAndRewrites) {
  auto owner = Launched();
  EconomyScene& s = *owner;
  Zone market = MakeZone(s, "Market", "Market", {0, 0, 0});
  // The index is set by hand while the wallet is empty, so its return to 0 can be told apart from
  // never having moved.
  s.Field<int>(*s.dig, "_currentStoneIndex") = 3;
  s.dig->OnZoneEnter(*market.trigger);
  EXPECT_TRUE(PickupsInScene(s).empty());
  EXPECT_EQ(s.Field<int>(*s.dig, "_currentStoneIndex"), 0);
  // Even with nothing to sell, the stone count of 0 is written again.
  EXPECT_EQ(s.store->writes.back(), "float CurrentStones");
  EXPECT_EQ(s.store->Float("CurrentStones"), 0.0f);
}

TEST(MarketSale, AFreeStoneSpawnsNoCoin) {
  SceneOptions o;
  // At a price of 0 every coin would carry 0, so none is spawned. The stones are still taken from
  // the wallet.
  o.stoneCost = 0;
  auto owner = Launched(o);
  EconomyScene& s = *owner;
  s.dig->AddStone();
  Zone market = MakeZone(s, "Market", "Market", {0, 0, 0});
  s.dig->OnZoneEnter(*market.trigger);
  EXPECT_TRUE(PickupsInScene(s).empty());
  EXPECT_EQ(s.wallet->CurrentStones(), 0.0f);
}

TEST(MarketSale, EnteringTwiceSellsOnlyWhatArrivedInBetween) {
  auto owner = Launched();
  EconomyScene& s = *owner;
  Zone market = MakeZone(s, "Market", "Market", {0, 0, 0});
  for (int i = 0; i < 5; ++i) s.dig->AddStone();
  s.dig->OnZoneEnter(*market.trigger);
  s.dig->OnZoneExit(*market.trigger);
  // The first coins must land before the second sale, or they would be counted among its coins.
  s.w.Step(kFrame, 240);
  EXPECT_FLOAT_EQ(s.wallet->CurrentMoney(), 15.0f);
  s.dig->AddStone();
  s.dig->AddStone();
  s.dig->OnZoneEnter(*market.trigger);
  std::vector<Collectable*> coins = PickupsInScene(s);
  ASSERT_EQ(coins.size(), 5u);
  // Just the two new stones are sold: 2 / 5 * 3 = 1.2 per coin, 6 in all, which lifts the money
  // from 15 to 21.
  EXPECT_EQ(coins[0]->CoinValue(), 2.0f / 5.0f * 3.0f);
  s.w.Step(kFrame, 240);
  EXPECT_FLOAT_EQ(s.wallet->CurrentMoney(), 21.0f);
}

// A scene asking for fewer than one coin pays the whole sale out as one coin.
TEST(MarketSale, ACoinCountBelowOnePaysOneCoinWithTheWholeValue) {
  // Zero and a negative count both come out as one coin, so the seven stones are worth 7 / 1 * 3 =
  // 21 in a single payment.
  for (int count : {0, -3}) {
    SceneOptions o;
    o.coinCount = count;
    auto owner = Launched(o);
    EconomyScene& s = *owner;
    for (int i = 0; i < 7; ++i) s.dig->AddStone();
    Zone market = MakeZone(s, "Market", "Market", {0, 0, 0});
    s.dig->OnZoneEnter(*market.trigger);
    std::vector<Collectable*> coins = PickupsInScene(s);
    ASSERT_EQ(coins.size(), 1u) << "coin count " << count;
    EXPECT_EQ(coins[0]->CoinValue(), 21.0f);
    s.w.Step(kFrame, 240);
    EXPECT_EQ(s.wallet->CurrentMoney(), 21.0f) << "coin count " << count;
  }
}

// However many coins a scene asks for, one sale throws at most 1,000, carrying the same
// total value.
TEST(MarketSale, ACoinCountPastTheCapPaysTheSaleInAThousandCoins) {
  // The counts are the cap itself, one above it, and the largest int, which must not lead to that
  // many spawns.
  for (int count : {1000, 1001, 2147483647}) {
    SceneOptions o;
    o.coinCount = count;
    auto owner = Launched(o);
    EconomyScene& s = *owner;
    for (int i = 0; i < 8; ++i) s.dig->AddStone();
    Zone market = MakeZone(s, "Market", "Market", {0, 0, 0});
    s.dig->OnZoneEnter(*market.trigger);
    std::vector<Collectable*> coins = PickupsInScene(s);
    ASSERT_EQ(coins.size(), 1000u) << "coin count " << count;
    // The value is split over the coins really thrown and not over the number asked for: 8 / 1000
    // * 3 = 0.024 each.
    EXPECT_EQ(coins[0]->CoinValue(), 8.0f / 1000.0f * 3.0f);
    s.w.Step(kFrame, 240);
    // Adding a thousand small floats gathers rounding error, so the total of 24 is checked with a
    // tolerance.
    EXPECT_NEAR(s.wallet->CurrentMoney(), 24.0f, 1e-3f) << "coin count " << count;
  }
}

TEST(TradeZones, ShopZoneOpensAndClosesThePanelOtherZonesDoNothing) {
  auto owner = Launched();
  EconomyScene& s = *owner;
  Zone shopZone = MakeZone(s, "ShopZone", "ShovelShop", {0, 0, 0});
  // An ordinary tag that neither the market nor the shop uses, so entering and leaving it must
  // change nothing.
  Zone other = MakeZone(s, "Rock", "Ground", {0, 0, 0});
  for (int i = 0; i < 3; ++i) s.dig->AddStone();
  s.store->writes.clear();

  s.dig->OnZoneEnter(*shopZone.trigger);
  EXPECT_TRUE(s.panel->ActiveSelf());
  s.dig->OnZoneExit(*shopZone.trigger);
  EXPECT_FALSE(s.panel->ActiveSelf());

  s.dig->OnZoneEnter(*other.trigger);
  s.dig->OnZoneExit(*other.trigger);
  EXPECT_FALSE(s.panel->ActiveSelf());
  // The digger carries three stones through both zones, so a sale set off by the wrong tag would
  // show up here, in the store log or as coins.
  EXPECT_EQ(s.wallet->CurrentStones(), 3.0f);
  EXPECT_TRUE(s.store->writes.empty());
  EXPECT_TRUE(PickupsInScene(s).empty());
}

TEST(TradeZones, LeavingTheMarketDoesNothing) {
  auto owner = Launched();
  EconomyScene& s = *owner;
  Zone market = MakeZone(s, "Market", "Market", {0, 0, 0});
  s.dig->AddStone();
  s.store->writes.clear();
  // Selling belongs to entering the market. Leaving it with a stone in hand keeps the stone and
  // writes nothing.
  s.dig->OnZoneExit(*market.trigger);
  EXPECT_EQ(s.wallet->CurrentStones(), 1.0f);
  EXPECT_TRUE(s.store->writes.empty());
}

}  // namespace
}  // namespace econtest
