// The web game's quality ladder: slow frames step the picture down, fast ones back up.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/render/frame_quality.h"

namespace {

using engine::render::FrameQuality;

// Feeds frames of one length for a span of wall time; returns how many level changes it made.
int Play(FrameQuality& q, float frame, float seconds) {
  int changes = 0;
  for (int i = 0; i < static_cast<int>(std::lround(seconds / frame)); ++i) changes += q.Record(frame) ? 1 : 0;
  return changes;
}

TEST(FrameQuality, TheLadderDropsMultisamplingFirstThenResolution) {
  const FrameQuality q4(4);
  ASSERT_EQ(q4.Levels(), 6);
  FrameQuality walk(4);
  std::vector<FrameQuality::Level> seen{walk.Current()};
  while (Play(walk, 1.0f / 10, 1.0f)) seen.push_back(walk.Current());
  const std::vector<FrameQuality::Level> expected{{4, 1}, {2, 1}, {0, 1}, {0, 0.85f}, {0, 0.7f}, {0, 0.55f}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(FrameQuality(0).Levels(), 4);   // no multisampling to give up
  EXPECT_EQ(FrameQuality(8).Levels(), 7);   // 8, 4, 2, 0, then the three scales
}

// Plays frames of one length until the level changes; the wall time that took, or the
// whole span when it did not change. Changes come at the close of a window, so a phase that
// starts after one starts on a fresh window.
float SecondsUntilChange(FrameQuality& q, float frame, float span = 60) {
  float t = 0;
  while (t < span) {
    t += frame;
    if (q.Record(frame)) return t;
  }
  return span;
}

TEST(FrameQuality, SlowStepsDownEverySecondFastClimbsBackEveryThreeAndSteadyHolds) {
  FrameQuality q(4);
  EXPECT_EQ(Play(q, 1.0f / 60, 10), 0) << "a smooth game gave up quality";
  SecondsUntilChange(q, 1.0f / 12);
  EXPECT_EQ(Play(q, 1.0f / 40, 20), 0) << "frames neither slow nor fast moved the level";
  FrameQuality slow(4);
  for (int level = 1; level < slow.Levels(); ++level) {
    EXPECT_NEAR(SecondsUntilChange(slow, 1.0f / 12), 1.0f, 0.15f) << level;
    EXPECT_EQ(slow.Index(), level);
  }
  EXPECT_EQ(Play(slow, 1.0f / 5, 30), 0) << "the lowest level is the floor";
  for (int level = slow.Levels() - 2; level >= 0; --level) {
    EXPECT_NEAR(SecondsUntilChange(slow, 1.0f / 60), 3.0f, 0.15f) << level;
    EXPECT_EQ(slow.Index(), level);
  }
}

TEST(FrameQuality, ALevelThatProvesTooSlowAfterRisingWaitsTwiceAsLong) {
  FrameQuality q(4);
  SecondsUntilChange(q, 1.0f / 12);
  ASSERT_EQ(q.Index(), 1);
  EXPECT_NEAR(SecondsUntilChange(q, 1.0f / 60), 3.0f, 0.15f);  // back to the best level...
  ASSERT_EQ(q.Index(), 0);
  EXPECT_NEAR(SecondsUntilChange(q, 1.0f / 12), 1.0f, 0.15f);  // ...which is slow again at once
  ASSERT_EQ(q.Index(), 1);
  EXPECT_NEAR(SecondsUntilChange(q, 1.0f / 60), 6.0f, 0.15f);
  EXPECT_EQ(q.Index(), 0);
  // Once it holds, the next fall and rise start over at three seconds.
  EXPECT_EQ(Play(q, 1.0f / 60, 5), 0);
}

TEST(FrameQuality, GapsAndNonsenseAreNotFrames) {
  FrameQuality q(4);
  for (float gap : {0.6f, 5.0f, 0.0f, -1.0f, std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()})
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(q.Record(gap)) << gap;
  EXPECT_EQ(q.Index(), 0) << "a hidden tab's long gaps counted as slow frames";
}

}  // namespace

TEST(DrawingRatio, APhoneDrawsAtMostTwicePerCssPixelAndABigScreenWithinTheBudget) {
  using engine::render::DrawingRatio;
  struct Case {
    double dpr, w, h, expected;
  };
  const Case cases[] = {
      {3, 390, 844, 2},        // a phone at ratio 3: ratio 2 is 780 x 1688
      {2, 390, 844, 2},
      {1, 390, 844, 1},
      {1.5, 844, 390, 1.5},
      {0, 390, 844, 1},        // a browser that reports nonsense
      {std::nan(""), 390, 844, 1},
      {2, 1024, 1366, std::sqrt(2.1e6 / (1024.0 * 1366.0))},  // a tablet: held to the budget
      {1, 1920, 1080, 1},      // a 1080p browser window: within the budget
      {1, 2560, 1440, std::sqrt(2.1e6 / (2560.0 * 1440.0))},
      {2, 0, 0, 2},            // not laid out yet
  };
  for (const Case& c : cases) {
    const double r = DrawingRatio(c.dpr, c.w, c.h);
    EXPECT_NEAR(r, c.expected, 1e-9) << c.dpr << " " << c.w << "x" << c.h;
    if (c.w > 0) {
      EXPECT_LE(c.w * c.h * r * r, 2.1e6 * (1 + 1e-9));
    }
  }
}
