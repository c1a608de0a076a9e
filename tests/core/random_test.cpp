// The host's random numbers: bounds, determinism and distribution.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>
#include <vector>

#include "engine/core/random.h"
#include "host/services.h"

namespace {

// The four expected values are the first four outputs for seed 1, in order, so an extra draw
// before or between them would shift the later ones.
TEST(Random, TheSameSeedGivesTheSameNumbersOnEveryPlatform) {
  // Pinned outputs: a change here changes every seeded run, replay and balancing result.
  engine::Random r(1);
  EXPECT_EQ(r.Next(), 12966619160104079557ull);
  EXPECT_EQ(r.Next(), 9600361134598540522ull);
  EXPECT_EQ(r.Next(), 10590380919521690900ull);
  EXPECT_EQ(r.Next(), 7218738570589545383ull);

  // Mixes all four kinds of draw, so a change in how one kind consumes the generator also shifts
  // the values after it and shows in the comparison.
  auto draw = [] {
    std::vector<float> out;
    for (int i = 0; i < 20; ++i) {
      out.push_back(host::random::Value());
      out.push_back(host::random::Range(-3.0f, 8.0f));
      // The integers stay below 1,000, which a float holds exactly, so the cast cannot hide a
      // difference.
      out.push_back(static_cast<float>(host::random::Range(0, 1000)));
      out.push_back(host::random::InsideUnitSphere().y);
    }
    return out;
  };
  // The host functions share one stream that carries on from call to call. Seeding right before
  // each draw() puts it back to a known start.
  host::random::Seed(42);
  const auto first = draw();
  host::random::Seed(42);
  EXPECT_EQ(draw(), first);
  host::random::Seed(43);
  EXPECT_NE(draw(), first);
}

TEST(Random, FloatRangesIncludeBothBounds) {
  engine::Random r(7);
  bool sawZero = false, sawOne = false;
  // The loop ends as soon as both bounds have turned up; the large limit only stops a generator
  // that never reaches one of them. The fixed seed makes the outcome the same on each run.
  for (int i = 0; i < 200'000'000 && !(sawZero && sawOne); ++i) {
    const float v = r.Value();
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
    sawZero |= v == 0.0f;
    sawOne |= v == 1.0f;
  }
  EXPECT_TRUE(sawZero);
  EXPECT_TRUE(sawOne);

  struct Case {
    float lo, hi;
  };
  const Case cases[] = {{2, 3}, {-1, 1}, {5, 5}, {3, -2}, {0, 1e-6f}, {-1e6f, 1e6f}};
  for (const Case& c : cases) {
    // Float bounds may come reversed: for {3, -2} the result must lie between -2 and 3.
    const float lo = std::min(c.lo, c.hi), hi = std::max(c.lo, c.hi);
    for (int i = 0; i < 10'000; ++i) {
      const float v = r.Range(c.lo, c.hi);
      ASSERT_GE(v, lo) << c.lo << ".." << c.hi;
      ASSERT_LE(v, hi) << c.lo << ".." << c.hi;
    }
  }
  EXPECT_EQ(r.Range(5.0f, 5.0f), 5.0f);
}

TEST(Random, IntegerRangesIncludeTheLowerBoundAndExcludeTheUpper) {
  engine::Random r(3);
  struct Case {
    int lo, hi;
  };
  const Case cases[] = {{0, 3}, {-2, 2}, {10, 11}, {-100, -97}};
  for (const Case& c : cases) {
    std::set<int> seen;
    for (int i = 0; i < 2'000; ++i) {
      const int v = r.Range(c.lo, c.hi);
      ASSERT_GE(v, c.lo);
      ASSERT_LT(v, c.hi);
      seen.insert(v);
    }
    // With at most four values per case, 2,000 draws leave practically no chance of missing one.
    // For {-2, 2} the set must hold -2, -1, 0 and 1.
    EXPECT_EQ(static_cast<int>(seen.size()), c.hi - c.lo);  // every value turns up
  }
  // An empty or reversed range gives the lower bound.
  for (const Case& c : {Case{4, 4}, Case{9, 2}, Case{0, INT_MIN}}) EXPECT_EQ(r.Range(c.lo, c.hi), c.lo);
  // The widest range works without overflow.
  for (int i = 0; i < 1'000; ++i) {
    // The width here is 2^32 - 1, which does not fit an int, so the span has to be computed in a
    // wider or unsigned type.
    const int v = r.Range(INT_MIN, INT_MAX);
    ASSERT_LT(v, INT_MAX);
  }
}

TEST(Random, IntegerValuesAreEquallyLikely) {
  engine::Random r(11);
  constexpr int kBuckets = 6, kDraws = 60'000;
  int counts[kBuckets] = {};
  for (int i = 0; i < kDraws; ++i) ++counts[r.Range(0, kBuckets)];
  // Each bucket expects 10,000 draws and may be off by 500, over five standard deviations (about
  // 91) of a fair generator.
  for (int c : counts) EXPECT_NEAR(c, kDraws / kBuckets, kDraws / kBuckets / 20);
}

TEST(Random, InsideUnitSphereIsUniformOverTheVolume) {
  engine::Random r(5);
  constexpr int kDraws = 40'000;
  int innerHalf = 0;
  int octants[8] = {};
  host::Vec3 sum;
  for (int i = 0; i < kDraws; ++i) {
    const host::Vec3 v = r.InsideUnitSphere();
    ASSERT_LE(v.SqrMagnitude(), 1.0f);
    if (v.Magnitude() < 0.5f) ++innerHalf;
    // Packs the three signs into an index from 0 to 7: x is bit 0, y bit 1, z bit 2. A point with
    // x and z positive and y negative lands in octant 5.
    ++octants[(v.x > 0) | ((v.y > 0) << 1) | ((v.z > 0) << 2)];
    sum += v;
  }
  // The inner ball of half the radius holds an eighth of the volume (not half, as it would
  // if the radius were uniform).
  EXPECT_NEAR(static_cast<double>(innerHalf) / kDraws, 0.125, 0.01);
  // Each octant expects 5,000 points, give or take 500. This catches a bias towards one side that
  // the radius check above cannot see.
  for (int o : octants) EXPECT_NEAR(o, kDraws / 8, kDraws / 8 / 10);
  EXPECT_NEAR(sum.x / kDraws, 0, 0.02);
  EXPECT_NEAR(sum.y / kDraws, 0, 0.02);
}

}  // namespace
