// Once running, the wallet's popup timer and tilt and a homing pickup allocate nothing per
// frame.
#include <gtest/gtest.h>

#include "economy_scene.h"
#include "tests/support/alloc_counter.h"

namespace econtest {
namespace {

TEST(SteadyFrame, WalletAndHomingPickupAllocateNothing) {
  EconomyScene s;
  host::SceneObject& stoneTemplate = s.w.Create("Stone", nullptr, /*isTemplate=*/true);
  Collectable& stone = s.Add<Collectable>(stoneTemplate);
  s.Field<float>(stone, "_suckSpeed") = 0.5f;
  s.Launch();
  host::SceneObject* copy = host::scene::Instantiate(stoneTemplate, {0, 0, 50}, host::Quat::Identity());
  s.w.Step(1.0f / 60.0f);  // its first frame
  s.wallet->ModifyStones(1);  // the popup counts down during the measured frames
  Collectable* pickup = copy->GetComponent<Collectable>();

  CountAllocations count;
  for (int frame = 0; frame < 10; ++frame) {
    s.wallet->OnFrame();
    pickup->OnFrame();
  }
  EXPECT_EQ(count.Count(), 0u);
  EXPECT_LT(copy->Position().z, 50.0f);
  EXPECT_EQ(s.popupText->Text(), "1");
}

}  // namespace
}  // namespace econtest
