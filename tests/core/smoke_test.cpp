/*
 * Checks that a world with one bare object starts, steps one frame and still holds it.
 */
#include <gtest/gtest.h>

#include "tests/support/test_world.h"

TEST(Smoke, EmptyWorldSteps) {
  TestWorld w;
  w.Create("A");
  w.Start();
  w.Step();
  EXPECT_EQ(w.scene().ObjectCount(), 1u);
}
