// The shovel: restored level and power, price growth, purchases, dig power and bands.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

#include "economy_scene.h"

namespace econtest {
namespace {

// A scene whose store already holds a level and a power, as after earlier purchases.
std::unique_ptr<EconomyScene> AtLevel(int level, float power, SceneOptions o = {}) {
  // The seed store ends with this function, so it can serve only while the scene is built and
  // launched. Its entries are filled directly, which logs no writes.
  RecordingStore previous;
  // The argument types matter: an int and a float select the matching alternative of the stored
  // value. ReadInt and ReadFloat would throw on the other one.
  previous.entries["CurrentShovelLevel"] = level;
  previous.entries["CurrentShovelPower"] = power;
  auto s = std::make_unique<EconomyScene>(o, &previous);
  s->Launch();
  return s;
}

// Reads the shop's price field itself, so the number can be checked apart from the text on the
// cost label.
int Price(EconomyScene& s) { return s.Field<int>(*s.shop, "_currentUpgradeCost"); }

TEST(ShovelStart, FreshStoreWritesOnlyTheTwoShovelDefaults) {
  SceneOptions o;
  o.basicShovelPower = 1.5f;
  EconomyScene s(o);
  s.Launch();
  // A few half-second frames pass before the log is read, so a default written late or written
  // again each frame would be noticed.
  s.w.Step(0.5f, 3);
  // The level comes before the power, and neither the money nor the stones get an entry on a fresh
  // start.
  EXPECT_EQ(s.store->writes, (std::vector<std::string>{"int CurrentShovelLevel=1", "float CurrentShovelPower"}));
  ASSERT_EQ(s.store->entries.size(), 2u);
  EXPECT_EQ(s.store->Int("CurrentShovelLevel"), 1);
  EXPECT_EQ(s.store->Float("CurrentShovelPower"), 1.5f);
  EXPECT_EQ(s.shop->CurrentShovelLevel(), 1);
  EXPECT_EQ(s.shop->CurrentShovelPower(), 1.5f);
  EXPECT_EQ(s.levelText->Text(), "LEVEL 1");
  EXPECT_EQ(s.costText->Text(), "112");
  EXPECT_EQ(s.dig->DigPower(), 2);  // 1.5 rounds to the even 2
  EXPECT_EQ(s.moneyText->Text(), "0");
  EXPECT_EQ(s.stonesText->Text(), "0");
  EXPECT_TRUE(s.shovels[0]->ActiveSelf());
  EXPECT_EQ(s.shovelImage->CurrentSprite().name, "shovel0");
  EXPECT_FALSE(s.panel->ActiveSelf()) << "the panel keeps the visibility the scene gave it";
}

TEST(ShovelStart, StoredValuesAreReadNotOverwritten) {
  auto sOwner = AtLevel(7, 2.25f);
  EconomyScene& s = *sOwner;
  // Both keys already exist, so the launch must not put defaults over them or write them back.
  EXPECT_TRUE(s.store->writes.empty());
  EXPECT_EQ(s.shop->CurrentShovelLevel(), 7);
  EXPECT_EQ(s.shop->CurrentShovelPower(), 2.25f);
  EXPECT_EQ(s.levelText->Text(), "LEVEL 7");
}

TEST(ShovelPrice, GrowsByTwelvePercentPerLevelInFloats) {
  // The table fits 100 * 1.12 to the power of the level with the fraction cut off. Level 2 gives
  // 125.44 and costs 125, and level 8 gives about 247.6 and costs 247, so rounding to the nearest
  // would fail.
  const int expected[] = {112, 125, 140, 157, 176, 197, 221, 247, 277, 310, 347, 389};
  for (int level = 1; level <= 12; ++level) {
    // Each level gets a scene of its own, so the price has to follow from the stored level alone,
    // without any purchases leading up to it.
    auto sOwner = AtLevel(level, 1);
  EconomyScene& s = *sOwner;
    EXPECT_EQ(Price(s), expected[level - 1]) << "level " << level;
    EXPECT_EQ(s.costText->Text(), std::to_string(expected[level - 1])) << "level " << level;
  }
}

TEST(ShovelPrice, ABasicCostOfZeroMakesEveryUpgradeFree) {
  SceneOptions o;
  o.basicUpgradeCost = 0;
  EconomyScene s(o);
  s.Launch();
  EXPECT_EQ(Price(s), 0);
  // The fresh wallet holds no money, and 0 is enough for a price of 0.
  s.shop->UpgradeShovel();
  EXPECT_EQ(s.shop->CurrentShovelLevel(), 2);
}

TEST(ShovelPrice, AnEnormousLevelSaturatesThePriceInsteadOfOverflowing) {
  // A growth of 12 percent over 2000 levels gives a number of about a hundred digits, far beyond
  // an int and even a float. The price must stop at the largest int, because a wrapped or negative
  // price would make the upgrade affordable.
  auto sOwner = AtLevel(2000, 1);
  EconomyScene& s = *sOwner;
  EXPECT_EQ(Price(s), 2147483647);
  s.wallet->SetCurrentMoney(1e9f);
  s.shop->UpgradeShovel();
  EXPECT_EQ(s.shop->CurrentShovelLevel(), 2000) << "the money is short of the saturated price";
}

TEST(ShovelPurchase, ExactMoneyBuysOneLevelAndWritesInOrder) {
  auto sOwner = AtLevel(1, 1);
  EconomyScene& s = *sOwner;
  // SetCurrentMoney leaves no entry in the write log, so the money write expected below comes from
  // the purchase itself.
  s.wallet->SetCurrentMoney(112);
  s.shop->UpgradeShovel();
  EXPECT_EQ(s.wallet->CurrentMoney(), 0.0f);
  EXPECT_EQ(s.shop->CurrentShovelLevel(), 2);
  EXPECT_EQ(s.shop->CurrentShovelPower(), 1.08f);
  // The order is part of the check: the money is taken first, then the level is stored, then the
  // power.
  EXPECT_EQ(s.store->writes,
            (std::vector<std::string>{"float CurrentMoney", "int CurrentShovelLevel=2", "float CurrentShovelPower"}));
  EXPECT_EQ(s.store->Float("CurrentMoney"), 0.0f);
  EXPECT_EQ(s.store->Float("CurrentShovelPower"), 1.08f);
  EXPECT_EQ(s.levelText->Text(), "LEVEL 2");
  EXPECT_EQ(s.costText->Text(), "125");
  EXPECT_EQ(s.moneyText->Text(), "0");
  // One call buys one level even with money left for more.
  s.wallet->SetCurrentMoney(1000);
  // 1000 would pay for several levels, but one call takes just the 125 of level 2 and leaves 875.
  s.shop->UpgradeShovel();
  EXPECT_EQ(s.shop->CurrentShovelLevel(), 3);
  EXPECT_EQ(s.wallet->CurrentMoney(), 875.0f);
}

TEST(ShovelPurchase, MoneyShortOfThePriceBuysNothingAndWritesNothing) {
  auto sOwner = AtLevel(1, 1);
  EconomyScene& s = *sOwner;
  // The largest float below 112. The purchase has to compare the exact amount, since money rounded
  // to a whole number would look sufficient.
  s.wallet->SetCurrentMoney(std::nextafter(112.0f, 0.0f));
  // Emptying the label's history shows whether a refused purchase sets the text again, even to the
  // same value.
  s.costText->history.clear();
  s.shop->UpgradeShovel();
  EXPECT_EQ(s.shop->CurrentShovelLevel(), 1);
  EXPECT_EQ(s.wallet->CurrentMoney(), std::nextafter(112.0f, 0.0f));
  EXPECT_TRUE(s.store->writes.empty());
  EXPECT_EQ(s.costText->Text(), "112");
  EXPECT_TRUE(s.costText->history.empty());
}

TEST(ShovelPurchase, WithoutAWalletNothingIsBought) {
  SceneOptions o;
  EconomyScene s(o);
  s.Launch();
  // The wallet goes away after the launch, so the shop has to cope with losing it while running
  // and not just with a scene that starts without one.
  host::scene::DestroyImmediate(*s.walletObject);
  s.shop->UpgradeShovel();
  EXPECT_EQ(s.shop->CurrentShovelLevel(), 1);
}

// The factor of each purchase, chosen by the level it reaches.
TEST(ShovelPurchase, PowerFactorFollowsTheNewLevel) {
  auto sOwner = AtLevel(1, 1);
  EconomyScene& s = *sOwner;
  for (int next = 2; next <= 45; ++next) {
    const float before = s.shop->CurrentShovelPower();
    // The money is filled up before every purchase, so the rising price cannot stop the climb.
    s.wallet->SetCurrentMoney(1e9f);
    s.shop->UpgradeShovel();
    ASSERT_EQ(s.shop->CurrentShovelLevel(), next);
    // A multiple of ten is tested first and wins over the range above 30. Level 30 and level 40
    // both multiply by 1.2, level 31 by 1.05 and level 29 by 1.08.
    float factor = 1.08f;
    if (next % 10 == 0) factor = 1.2f;
    else if (next > 30) factor = 1.05f;
    // Exact equality holds because a purchase is a single float multiplication of the power before
    // it.
    EXPECT_EQ(s.shop->CurrentShovelPower(), before * factor) << "level " << next;
    EXPECT_EQ(s.store->Float("CurrentShovelPower"), s.shop->CurrentShovelPower());
  }
}

TEST(ShovelPurchase, DigPowerAtTheMilestoneLevels) {
  auto sOwner = AtLevel(1, 1);
  EconomyScene& s = *sOwner;
  // The pairs sit around the points where rounding tips. Five steps of 1.08 give about 1.47 at
  // level 6, which digs with 1, and a sixth gives about 1.59, which digs with 2. Level 11 has
  // about 2.40 and level 12 about 2.59, so dig power goes from 2 to 3.
  std::map<int, int> expected = {{1, 1}, {6, 1}, {7, 2}, {11, 2}, {12, 3}, {20, 5}, {30, 13}, {40, 24}};
  std::map<int, int> seen;
  // Level 1 is recorded before the loop, whose first entry is already level 2.
  seen[1] = s.dig->DigPower();
  for (int next = 2; next <= 40; ++next) {
    s.wallet->SetCurrentMoney(1e9f);
    s.shop->UpgradeShovel();
    seen[s.shop->CurrentShovelLevel()] = s.dig->DigPower();
  }
  for (auto [level, power] : expected) EXPECT_EQ(seen[level], power) << "level " << level;
}

struct RoundCase {
  float power;
  int digPower;
};

TEST(ShovelDigPower, RoundsHalvesToTheEvenNeighbour) {
  // Exact halves go to the even side: 2.5 down to 2, 3.5 up to 4, and 0.5 down to a dig power of
  // 0. The values 2.49 and 2.51 show that anything off the half rounds to the nearest as usual.
  const RoundCase cases[] = {{2.5f, 2}, {3.5f, 4}, {2.51f, 3}, {0.5f, 0}, {1.5f, 2}, {2.49f, 2}, {4.0f, 4}};
  for (const RoundCase& c : cases) {
    auto sOwner = AtLevel(3, c.power);
  EconomyScene& s = *sOwner;
    EXPECT_EQ(s.dig->DigPower(), c.digPower) << "power " << c.power;
  }
}

struct BandCase {
  int level;
  int band;
};

TEST(ShovelBand, EachTenLevelsShowTheirShovelAndPictures) {
  // The band fits (level - 1) / 10 in whole numbers, held at 3. Levels 10 and 11 give 0 and 1, and
  // level 100 would give 9 but stays in the last band.
  const BandCase cases[] = {{1, 0}, {10, 0}, {11, 1}, {20, 1}, {21, 2}, {30, 2}, {31, 3}, {100, 3}};
  for (const BandCase& c : cases) {
    auto sOwner = AtLevel(c.level, 1);
  EconomyScene& s = *sOwner;
    // Checks all four shovels, so a shovel left on from another band fails as well as one that is
    // not shown.
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(s.shovels[i]->ActiveSelf(), i == c.band) << "level " << c.level << " shovel " << i;
    EXPECT_EQ(s.shovelImage->CurrentSprite().name, "shovel" + std::to_string(c.band)) << "level " << c.level;
    EXPECT_EQ(s.shovelBackImage->CurrentSprite().name, "back" + std::to_string(c.band)) << "level " << c.level;
  }
}

TEST(ShovelBand, ThePurchaseIntoLevelElevenSwitchesTheShovel) {
  auto sOwner = AtLevel(10, 1);
  EconomyScene& s = *sOwner;
  // Level 10 costs 310, so the money is ample and the level alone decides the switch.
  s.wallet->SetCurrentMoney(1e6f);
  s.shop->UpgradeShovel();
  EXPECT_FALSE(s.shovels[0]->ActiveSelf());
  EXPECT_TRUE(s.shovels[1]->ActiveSelf());
  EXPECT_EQ(s.shovelImage->CurrentSprite().name, "shovel1");
}

TEST(ShovelBand, ABandPastTheEndOfAShortListShowsNoShovelAndKeepsThePictures) {
  SceneOptions o;
  // Level 35 belongs to band 3, but the list has just shovels 0 and 1. Both must be hidden, and
  // neither picture may be set even once.
  o.shovelCount = 2;
  auto sOwner = AtLevel(35, 1, o);
  EconomyScene& s = *sOwner;
  EXPECT_FALSE(s.shovels[0]->ActiveSelf());
  EXPECT_FALSE(s.shovels[1]->ActiveSelf());
  EXPECT_EQ(s.shovelImage->sets, 0);
  EXPECT_EQ(s.shovelBackImage->sets, 0);
}

TEST(ShovelBand, PicturesShorterThanTheShovelsAreNotIndexedPastTheirEnd) {
  auto sOwner = AtLevel(1, 1);
  EconomyScene& s = *sOwner;
  // The lists are cut after the launch, so the pictures for band 0 are already in place. Band 1
  // then has a shovel but no picture in either list, and the earlier pictures must remain.
  s.Field<std::vector<host::Sprite>>(*s.shop, "_shovelSpritesList").resize(1);
  s.Field<std::vector<host::Sprite>>(*s.shop, "_shovelBackSpritesList").clear();
  s.wallet->SetCurrentMoney(1e9f);
  for (int i = 0; i < 15; ++i) s.shop->UpgradeShovel();  // level 16, band 1
  EXPECT_TRUE(s.shovels[1]->ActiveSelf());
  EXPECT_EQ(s.shovelImage->CurrentSprite().name, "shovel0");
  EXPECT_EQ(s.shovelBackImage->CurrentSprite().name, "back0");
}

TEST(ShovelShop, PanelOpensAndCloses) {
  auto sOwner = AtLevel(1, 1);
  EconomyScene& s = *sOwner;
  s.shop->OpenShovelShopUI();
  EXPECT_TRUE(s.panel->ActiveSelf());
  s.shop->CloseShovelShopUI();
  EXPECT_FALSE(s.panel->ActiveSelf());
}

TEST(ShovelRestart, ARelaunchShowsTheSameLevelPriceDigPowerAndBand) {
  // Plain copies of what the first launch showed, needed because that scene is destroyed before
  // the second one is built.
  struct Seen {
    std::string level, cost;
    int price, digPower;
    float power, money;
  } before;
  RecordingStore saved;
  {
    auto firstOwner = AtLevel(1, 1);
    EconomyScene& first = *firstOwner;
    first.wallet->SetCurrentMoney(1e6f);
    for (int i = 0; i < 11; ++i) first.shop->UpgradeShovel();  // level 12
    // Adds a fraction, so the restored money must match exactly and not just to the whole number.
    first.wallet->ModifyMoney(0.25f);
    before = {first.levelText->Text(), first.costText->Text(), Price(first), first.dig->DigPower(),
              first.shop->CurrentShovelPower(), first.wallet->CurrentMoney()};
    // Takes the entries but not the write log, much as a store file would keep them. This has to
    // come after the last change to the money.
    saved.entries = first.store->entries;
  }
  EconomyScene second(SceneOptions{}, &saved);
  second.Launch();
  EXPECT_EQ(second.shop->CurrentShovelLevel(), 12);
  EXPECT_EQ(second.levelText->Text(), before.level);
  EXPECT_EQ(second.levelText->Text(), "LEVEL 12");
  EXPECT_EQ(second.costText->Text(), before.cost);
  EXPECT_EQ(Price(second), before.price);
  EXPECT_EQ(second.shop->CurrentShovelPower(), before.power);
  EXPECT_EQ(second.dig->DigPower(), before.digPower);
  // Ten of the eleven purchases multiply by 1.08 and the one reaching level 10 by 1.2, so the
  // power is about 2.59 and rounds to 3.
  EXPECT_EQ(second.dig->DigPower(), 3);
  EXPECT_EQ(second.wallet->CurrentMoney(), before.money);
  EXPECT_TRUE(second.shovels[1]->ActiveSelf());
  // Restoring reads the entries and must not write any of them back.
  EXPECT_TRUE(second.store->writes.empty());
}

}  // namespace
}  // namespace econtest
