// The wallet: clamping, labels, write-through to the store, loading, and the popup.
#include <gtest/gtest.h>

#include "economy_scene.h"

namespace econtest {
namespace {

// For tests in which it matters that a frame runs, but not how long it is.
constexpr float kFrame = 0.1f;

// A scene with the wallet alone (no shop, no digger), so the store sees only the wallet.
EconomyScene WalletOnly(const RecordingStore* carried = nullptr) {
  SceneOptions o;
  o.withShop = false;
  o.withDigger = false;
  // Returned without a name, so the scene is constructed directly in the caller's variable and is
  // never moved. The pointers it keeps into its own world stay valid.
  return EconomyScene(o, carried);
}

// The labels get other text first, so the "0" must come from loading and cannot be left over from
// the scene.
TEST(WalletStart, EmptyStoreShowsZeroAndWritesNothing) {
  EconomyScene s = WalletOnly();
  s.moneyText->SetText("scene text");
  s.stonesText->SetText("scene text");
  s.Launch();
  EXPECT_EQ(s.moneyText->Text(), "0");
  EXPECT_EQ(s.stonesText->Text(), "0");
  EXPECT_TRUE(s.store->writes.empty());
  EXPECT_TRUE(s.store->entries.empty());
  EXPECT_EQ(s.wallet->CurrentMoney(), 0.0f);
  EXPECT_EQ(s.wallet->CurrentStones(), 0.0f);
  // Loading does not touch the popup.
  EXPECT_EQ(s.popupAnimator->resets, 0);
  // The history would hold an entry even for an empty text, so this is stricter than comparing the
  // text shown.
  EXPECT_TRUE(s.popupText->history.empty());
}

// The balance keeps the stored float unchanged, hence the exact comparison, and only the label
// drops the fraction: 12.7 shows as "12" where rounding would give "13". Loading must not write
// the values back.
TEST(WalletStart, StoredFractionalMoneyIsRestoredExactlyAndShownTruncated) {
  RecordingStore previous;
  previous.entries["CurrentMoney"] = 12.7f;
  previous.entries["CurrentStones"] = 3.0f;
  EconomyScene s = WalletOnly(&previous);
  s.Launch();
  EXPECT_EQ(s.wallet->CurrentMoney(), 12.7f);
  EXPECT_EQ(s.moneyText->Text(), "12");
  EXPECT_EQ(s.wallet->CurrentStones(), 3.0f);
  EXPECT_EQ(s.stonesText->Text(), "3");
  EXPECT_TRUE(s.store->writes.empty());
}

TEST(WalletStart, BalancesBeforeTheFirstFrameAreZero) {
  RecordingStore previous;
  previous.entries["CurrentMoney"] = 50.0f;
  EconomyScene s = WalletOnly(&previous);
  s.moneyText->SetText("scene text");
  // Start is called without Launch, so no frame has run yet. Loading belongs to the first frame,
  // and until then both the balance and the label are untouched.
  s.w.Start();
  EXPECT_EQ(s.wallet->CurrentMoney(), 0.0f);
  EXPECT_EQ(s.moneyText->Text(), "scene text");
  s.w.Step(kFrame);
  EXPECT_EQ(s.wallet->CurrentMoney(), 50.0f);
}

// One run of balance changes: start is set directly, the changes go through ModifyMoney in order,
// and stored and label are what must remain at the end.
struct MoneyCase {
  const char* name;
  float start;
  std::vector<float> changes;
  float stored;
  const char* label;
};

class MoneyChanges : public ::testing::TestWithParam<MoneyCase> {};

TEST_P(MoneyChanges, ClampAtZeroLabelAndOneWritePerChange) {
  const MoneyCase& c = GetParam();
  EconomyScene s = WalletOnly();
  s.Launch();
  // Setting the balance directly does not write to the store, which is why the number of writes
  // below can equal the number of changes.
  s.wallet->SetCurrentMoney(c.start);
  for (float amount : c.changes) s.wallet->ModifyMoney(amount);
  EXPECT_FLOAT_EQ(s.wallet->CurrentMoney(), c.stored);
  EXPECT_FLOAT_EQ(s.store->Float("CurrentMoney"), c.stored);
  // The store must hold the very same float as the wallet. The comparisons with the expected value
  // allow for rounding, since 0.4 added three times need not give exactly 1.2f.
  EXPECT_EQ(s.store->Float("CurrentMoney"), s.wallet->CurrentMoney());
  EXPECT_EQ(s.moneyText->Text(), c.label);
  EXPECT_EQ(s.store->writes.size(), c.changes.size());
  for (const auto& w : s.store->writes) EXPECT_EQ(w, "float CurrentMoney");
  EXPECT_FALSE(s.store->Contains("CurrentStones"));
  EXPECT_GE(s.wallet->CurrentMoney(), 0.0f);
}

// The clamp applies after each change, not to the sum: -0.5 leaves 0, and 2.5 then gives 2.5, not
// 2. The label is a whole number limited to the largest 32-bit int, so 3e10 shows as 2147483647
// while the stored balance keeps its size.
INSTANTIATE_TEST_SUITE_P(
    Wallet, MoneyChanges,
    ::testing::Values(MoneyCase{"OverLargeRemovalLeavesZero", 30, {-50}, 0, "0"},
                      MoneyCase{"ThreeTimesFourTenths", 0, {0.4f, 0.4f, 0.4f}, 1.2f, "1"},
                      MoneyCase{"FractionTruncatedNotRounded", 0, {12.7f}, 12.7f, "12"},
                      MoneyCase{"ZeroChangeStillWrites", 5, {0}, 5, "5"},
                      MoneyCase{"RemovalOfExactBalance", 21, {-21}, 0, "0"},
                      MoneyCase{"RemovalFromZeroThenDeposit", 0, {-0.5f, 2.5f}, 2.5f, "2"},
                      MoneyCase{"HugeBalanceSaturatesTheLabel", 0, {3e10f}, 3e10f, "2147483647"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WalletStones, OverLargeRemovalStoresZeroButThePopupShowsTheWholeRemoval) {
  EconomyScene s = WalletOnly();
  s.Launch();
  s.wallet->ModifyStones(4);
  // One second is longer than the popup's window, so its sum is back at 0. Without this the popup
  // would show 4 - 10 = "-6".
  s.w.Step(1.0f);  // popup cleared
  s.wallet->ModifyStones(-10);
  EXPECT_EQ(s.wallet->CurrentStones(), 0.0f);
  EXPECT_EQ(s.store->Float("CurrentStones"), 0.0f);
  EXPECT_EQ(s.stonesText->Text(), "0");
  EXPECT_EQ(s.popupText->Text(), "-10");
}

// A change of 0 is written like the others, which gives the values 1, 2, 2.
TEST(WalletStones, EachChangeWritesStonesOnceAndNeverMoney) {
  EconomyScene s = WalletOnly();
  s.Launch();
  s.wallet->ModifyStones(1);
  s.wallet->ModifyStones(1);
  s.wallet->ModifyStones(0);
  EXPECT_EQ(s.store->writes, (std::vector<std::string>{"float CurrentStones", "float CurrentStones", "float CurrentStones"}));
  EXPECT_EQ(s.store->floatWrites, (std::vector<float>{1, 2, 2}));
  EXPECT_EQ(s.stonesText->Text(), "2");
}

// Each stone restarts the window. The loop lasts 2.5 s in all, so a window counted from the first
// stone would have cleared the popup halfway.
TEST(WalletPopup, FiveStonesCountUpThenClearAfterEightTenthsOfASecond) {
  EconomyScene s = WalletOnly();
  s.Launch();
  for (int i = 1; i <= 5; ++i) {
    s.wallet->ModifyStones(1);
    EXPECT_EQ(s.popupText->Text(), std::to_string(i));
    EXPECT_EQ(s.popupAnimator->resets, i) << "the popup animation restarts on every change";
    s.w.Step(0.5f);  // less than 0.8 s between stones
    EXPECT_EQ(s.popupText->Text(), std::to_string(i));
  }
  // 0.5 s has passed since the last stone; 0.78125 s is still inside the window, 0.8125 s
  // is past it (binary fractions, so the frame times add up exactly).
  s.w.Step(0.25f);
  // The time since the last stone is now 0.5 + 0.25 + 0.03125 = 0.78125 s.
  s.w.Step(0.03125f);
  EXPECT_EQ(s.popupText->Text(), "5");
  s.w.Step(0.03125f);
  EXPECT_EQ(s.popupText->Text(), "");
  s.wallet->ModifyStones(1);
  EXPECT_EQ(s.popupText->Text(), "1") << "the running sum restarts from 0";
}

TEST(WalletPopup, RemovingTwelveShowsMinusTwelveForEightTenths) {
  EconomyScene s = WalletOnly();
  s.Launch();
  // Setting the balance directly leaves the popup's sum at 0, so the removal shows as "-12" and
  // not as 12 - 12.
  s.wallet->SetCurrentStones(12);
  s.wallet->ModifyStones(-12);
  EXPECT_EQ(s.popupText->Text(), "-12");
  s.w.Step(0.5f);
  s.w.Step(0.25f);
  s.w.Step(0.03125f);
  EXPECT_EQ(s.popupText->Text(), "-12");
  s.w.Step(0.03125f);
  EXPECT_EQ(s.popupText->Text(), "");
  // The sum has to be reset together with the text, or the next change would count on from -12.
  EXPECT_EQ(s.Field<int>(*s.wallet, "_collectedStonesSum"), 0);
}

// For the popup 1.9 counts as 1 and -0.7 as 0, which makes 1. The balance keeps the fractions and
// comes to 1.2, which its own label also shows as "1".
TEST(WalletPopup, FractionalChangesAreTruncatedBeforeSumming) {
  EconomyScene s = WalletOnly();
  s.Launch();
  s.wallet->ModifyStones(1.9f);
  s.wallet->ModifyStones(-0.7f);
  EXPECT_EQ(s.popupText->Text(), "1");
  EXPECT_EQ(s.stonesText->Text(), "1");  // 1.2 stones
}

// The popup is a child of the wallet's object and would turn with it. Its rotation in the world
// must therefore be set again after each turn, whichever axes the carrier turned about.
TEST(WalletPopup, KeepsItsFortyDegreeTiltWhileTheCarrierTurns) {
  EconomyScene s = WalletOnly();
  s.Launch();
  const host::Quat tilt = host::Quat::Euler(40, 0, 0);
  for (float yaw : {0.0f, 90.0f, 200.0f}) {
    s.walletObject->SetRotation(host::Quat::Euler(10, yaw, 30));
    s.w.Step(kFrame);
    EXPECT_EQ(s.popupText->Object().Rotation(), tilt) << "carrier yaw " << yaw;
  }
}

// The money is the balance before the sale, and the popup text is the number of stones taken, not
// the money earned.
struct ExchangeCase {
  const char* name;
  float stones;
  float price;
  float money;
  float expectedMoney;
  const char* popup;
};

class Exchange : public ::testing::TestWithParam<ExchangeCase> {};

// The two balances are set without writes, so the list holds the sale alone: money first, then
// stones, each once, even when there are no stones to sell.
TEST_P(Exchange, SellsEveryStoneAtTheStonePrice) {
  const ExchangeCase& c = GetParam();
  SceneOptions o;
  o.withShop = false;
  o.withDigger = false;
  o.stoneCost = c.price;
  EconomyScene s(o);
  s.Launch();
  s.wallet->SetCurrentStones(c.stones);
  s.wallet->SetCurrentMoney(c.money);
  s.wallet->ExchangeStones();
  EXPECT_FLOAT_EQ(s.wallet->CurrentMoney(), c.expectedMoney);
  EXPECT_EQ(s.wallet->CurrentStones(), 0.0f);
  EXPECT_EQ(s.store->writes, (std::vector<std::string>{"float CurrentMoney", "float CurrentStones"}));
  EXPECT_EQ(s.popupText->Text(), c.popup);
  // No frame has run since the sale, so the popup's countdown still has its full length.
  EXPECT_FLOAT_EQ(s.Field<float>(*s.wallet, "_collectedStonesSumZeroDelay"), 0.8f);
}

// The sale adds stones times price to the money: 10 * 2.5 = 25, 7 + 0 * 2.5 = 7, and 1 + 4 * 0 =
// 1.
INSTANTIATE_TEST_SUITE_P(Wallet, Exchange,
                         ::testing::Values(ExchangeCase{"TenAtTwoAndAHalf", 10, 2.5f, 0, 25, "-10"},
                                           ExchangeCase{"NoStonesRewritesBoth", 0, 2.5f, 7, 7, "0"},
                                           ExchangeCase{"FreeStonesPayNothing", 4, 0, 1, 1, "-4"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The references are cleared before Launch, so loading meets the missing money label too. The long
// frame at the end then takes the popup through its clearing without a text or an animator.
TEST(WalletLabels, AMissingLabelIsSkippedNotDereferenced) {
  EconomyScene s = WalletOnly();
  s.Field<host::Ref<host::TextLabel>>(*s.wallet, "_moneyText") = nullptr;
  s.Field<host::Ref<host::TextLabel>>(*s.wallet, "_collectedText") = nullptr;
  s.Field<host::Ref<host::Animator>>(*s.wallet, "_collectedTextAnimator") = nullptr;
  s.Launch();
  s.wallet->ModifyMoney(3);
  s.wallet->ModifyStones(2);
  s.w.Step(1.0f);
  EXPECT_EQ(s.store->Float("CurrentMoney"), 3.0f);
  EXPECT_EQ(s.store->Float("CurrentStones"), 2.0f);
}

// Once the object is gone Instance must give null and not the old address. The scene's own wallet
// pointer is not cleared and must not be used after this.
TEST(WalletInstance, FindsTheSceneWalletAndForgetsADestroyedOne) {
  EconomyScene s = WalletOnly();
  s.Launch();
  EXPECT_EQ(CurrencyManager::Instance(), s.wallet);
  host::scene::Destroy(*s.walletObject);
  s.w.Step(kFrame);
  EXPECT_EQ(CurrencyManager::Instance(), nullptr);
}

}  // namespace
}  // namespace econtest
