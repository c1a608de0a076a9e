// Paying for an island: the growing payment, the cap at the money's whole part, the
// surplus that is not refunded, and the purchase that happens exactly once.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "flow/saved_keys.h"
#include "tests/islands/island_fixture.h"

namespace {

using isltest::IslandWorld;
using isltest::TestIsland;

constexpr float kFrame = 1.0f / 60.0f;

int StoreWritesOf(TestWorld& w, const std::string& key) {
  int n = 0;
  for (const auto& write : w.Store().Writes()) n += write.key == key ? 1 : 0;
  return n;
}

TEST(IslandPayment, ThousandCostIslandAtSixtyFramesPerSecond) {
  IslandWorld iw;
  TestIsland& t = iw.Add("Island", 1, 0, 1000, false);
  iw.StartWithMoney(100000);
  const std::string key = game::saved_keys::IslandKey(t.root->Id());

  std::vector<int> payments;
  int expectedCost = 1000;
  for (int frame = 0; frame < 1000 && !t.island->Activated(); ++frame) {
    const float before = iw.wallet->CurrentMoney();
    t.island->Pay(1);
    const int paid = static_cast<int>(before - iw.wallet->CurrentMoney());
    payments.push_back(paid);
    expectedCost = std::max(expectedCost - paid, 0);
    ASSERT_EQ(t.island->CurrentCost(), expectedCost) << "payment " << payments.size();
    ASSERT_EQ(t.label->Text(), std::to_string(expectedCost)) << "payment " << payments.size();
    if (!t.island->Activated()) {
      ASSERT_EQ(StoreWritesOf(iw.w, key), 0);
    }
    iw.w.Step(kFrame);
  }

  // 1 at first; then the momentum, 0.1 per payment less a sixtieth per frame, times 1000/200,
  // truncated, plus 1.
  const std::vector<int> firstPayments = {1, 1, 1, 2, 2, 3, 3, 3, 4, 4, 5, 5};
  ASSERT_GE(payments.size(), firstPayments.size());
  EXPECT_EQ(std::vector<int>(payments.begin(), payments.begin() + 12), firstPayments);
  for (size_t i = 1; i < payments.size(); ++i) EXPECT_GE(payments[i], payments[i - 1]) << "payment " << i;
  EXPECT_GT(payments.back(), 5);

  ASSERT_TRUE(t.island->Activated());
  EXPECT_TRUE(t.island->Visible());
  EXPECT_EQ(t.island->CurrentCost(), 0);
  EXPECT_FALSE(t.buy->ActiveSelf());
  EXPECT_TRUE(t.content->ActiveSelf());
  ASSERT_EQ(StoreWritesOf(iw.w, key), 1);
  EXPECT_EQ(iw.w.Store().ReadInt(key), 1);

  int total = 0;
  for (int p : payments) total += p;
  EXPECT_GE(total, 1000);
  EXPECT_FLOAT_EQ(iw.wallet->CurrentMoney(), 100000.0f - static_cast<float>(total));
}

struct PayCase {
  const char* name;
  float money;
  float payPower;
  int cost;
  int currentCost;
  int charged;
  int costAfter;
  bool bought;
};

class IslandPayCases : public ::testing::TestWithParam<PayCase> {};

TEST_P(IslandPayCases, ChargesAndLowersTheCost) {
  const PayCase& c = GetParam();
  IslandWorld iw;
  TestIsland& t = iw.Add("Island", 1, 0, c.cost, false);
  iw.StartWithMoney(c.money);
  t.island->SetCurrentCost(c.currentCost);
  iw.w.Field<float>(*t.island, "_payPower") = c.payPower;

  t.island->Pay(1);

  EXPECT_FLOAT_EQ(iw.wallet->CurrentMoney(), c.money - static_cast<float>(c.charged));
  EXPECT_EQ(t.island->CurrentCost(), c.costAfter);
  EXPECT_EQ(t.island->Activated(), c.bought);
  EXPECT_EQ(iw.w.Store().Contains(game::saved_keys::IslandKey(t.root->Id())), c.bought);
  // A payment adds 0.1 to the momentum; a refused one changes nothing.
  const float momentum = c.charged > 0 ? c.payPower + 0.1f : c.payPower;
  EXPECT_FLOAT_EQ(iw.w.Field<float>(*t.island, "_payPower"), momentum);
  if (c.charged > 0) {
    EXPECT_EQ(t.label->Text(), std::to_string(c.costAfter));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Payments, IslandPayCases,
    ::testing::Values(
        // 5.1 x 1000/200 = 25.5 -> 26 with 5 left: the island is bought and 21 are lost.
        PayCase{"SurplusNotRefunded", 100, 5.1f, 1000, 5, 26, 0, true},
        // 9.5 x 200/200 -> 10, cut to the 3 whole units of 3.7 money.
        PayCase{"CappedAtWholeMoney", 3.7f, 9.5f, 200, 200, 3, 197, false},
        PayCase{"LessThanOneWholeUnit", 0.9f, 9.5f, 200, 200, 0, 200, false},
        PayCase{"NoMoney", 0, 0, 200, 200, 0, 200, false},
        PayCase{"ExactlyOneUnit", 1.0f, 0, 50, 50, 1, 49, false},
        // Without momentum the caller's amount stands.
        PayCase{"NoMomentum", 500, 0, 100, 100, 1, 99, false},
        PayCase{"MomentumJustBelowZero", 500, -0.01f, 100, 100, 1, 99, false},
        // The price in the formula is the full cost, not what is left.
        PayCase{"FullPriceDrivesTheAmount", 500, 0.5f, 1000, 900, 3, 897, false},
        // 0.5 x 1000/200 = 2.5 -> 3, exactly what was left.
        PayCase{"ExactlyCovered", 10, 0.5f, 1000, 3, 3, 0, true},
        // A free island is bought by the first whole unit.
        PayCase{"FreeIsland", 2, 0, 0, 0, 1, 0, true},
        // Momentum times the price beyond what an int holds pays the most an int holds.
        PayCase{"HugeMomentumSaturates", 3e9f, 1e30f, 1000, 1000, INT_MAX, 0, true},
        PayCase{"HugePriceSaturates", 3e9f, 500, INT_MAX, INT_MAX, INT_MAX, 0, true},
        // The lowest price an int holds: one more unit off stays at the bottom, not wrapping
        // round to the top, so the island is bought as any free one is.
        PayCase{"MostNegativeCost", 10, 0, INT_MIN, INT_MIN, 1, 0, true},
        // A negative price never turns the momentum's payment into a credit.
        PayCase{"NegativePriceStillPaysOne", 10, 0.5f, INT_MIN, 100, 1, 99, false}),
    [](const ::testing::TestParamInfo<PayCase>& info) { return std::string(info.param.name); });

TEST(IslandPayment, BoughtIslandTakesNoMoreMoney) {
  IslandWorld iw;
  TestIsland& t = iw.Add("Island", 1, 0, 3, false);
  iw.StartWithMoney(50);
  t.island->Pay(1);
  iw.w.Step(kFrame);
  t.island->Pay(1);
  iw.w.Step(kFrame);
  t.island->Pay(1);
  ASSERT_TRUE(t.island->Activated());
  const float after = iw.wallet->CurrentMoney();
  EXPECT_FLOAT_EQ(after, 47);

  t.island->Pay(1);
  t.island->Pay(1);
  EXPECT_FLOAT_EQ(iw.wallet->CurrentMoney(), after);
  EXPECT_EQ(StoreWritesOf(iw.w, game::saved_keys::IslandKey(t.root->Id())), 1);
}

TEST(IslandPayment, MomentumWindsDownWithFrameTimeAndStaysJustBelowZero) {
  IslandWorld iw;
  TestIsland& t = iw.Add("Island", 1, 0, 1000, false);
  iw.StartWithMoney(100);
  t.island->Pay(1);
  float& power = iw.w.Field<float>(*t.island, "_payPower");
  EXPECT_FLOAT_EQ(power, 0.1f);
  iw.w.Step(0.04f);
  EXPECT_NEAR(power, 0.06f, 1e-6);
  iw.w.Step(0.04f, 2);
  EXPECT_NEAR(power, -0.02f, 1e-6);
  iw.w.Step(0.04f, 5);
  EXPECT_NEAR(power, -0.02f, 1e-6);
  // The next payment uses the caller's amount and starts the momentum again from there.
  const float before = iw.wallet->CurrentMoney();
  t.island->Pay(1);
  EXPECT_FLOAT_EQ(before - iw.wallet->CurrentMoney(), 1.0f);
  EXPECT_NEAR(power, 0.08f, 1e-6);
  iw.w.Step(0.04f);
  EXPECT_NEAR(power, 0.04f, 1e-6);
}

TEST(IslandPayment, NoWalletMeansNoPayment) {
  TestWorld w;
  host::SceneObject& root = w.Create("Island");
  host::SceneObject& buy = w.Create("Buy", &root);
  auto& island = w.Add<game::Island>(root);
  w.Field<int>(island, "_cost") = 10;
  w.Field<host::Ref<host::SceneObject>>(island, "_buyWrapper") = &buy;
  w.Start();
  w.Step(kFrame);
  island.Pay(1);
  EXPECT_EQ(island.CurrentCost(), 10);
  EXPECT_FALSE(island.Activated());
}

}  // namespace
