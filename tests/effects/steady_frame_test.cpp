// Once running, the effects allocate nothing per frame: the grass array is reused, the
// material block keeps its names, and the movers only compute.
#include <gtest/gtest.h>

#include "digger/dig.h"
#include "effect_fakes.h"
#include "effects/follow.h"
#include "effects/merge.h"
#include "effects/move_interactor.h"
#include "effects/set_interactive_shader_effects.h"
#include "effects/shader_interactor.h"
#include "effects/turn_around_script.h"
#include "engine/physics/physics_components.h"
#include "engine/render/render_model.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/test_world.h"

namespace fxtest {
namespace {

// Builds one scene holding the effects and movers with the objects they need, lets it run a few
// frames, then calls their per-frame hooks directly under an allocation counter. Anything created
// once, such as buffers and names, has to be in place before counting starts. The closing height
// check shows that Merge was computing during those calls.
TEST(SteadyFrame, EffectHooksAllocateNothingOnceRunning) {
  TestWorld w;
  host::SceneObject& ground = w.Create("Ground");
  ground.SetPosition({0, -0.5f, 0});
  w.Add<engine::BoxCollider>(ground).size = {50, 1, 50};

  auto& grass = w.Add<game::ShaderInteractor>(w.Create("Grass"));
  for (int i = 0; i < 5; ++i) {
    host::SceneObject& o = w.Create("Walker" + std::to_string(i));
    o.SetPosition({static_cast<float>(i), 0, 0});
    grass.objects.push_back(&o);
  }
  host::SceneObject& cameraObject = w.Create("EffectCamera");
  auto& camera = w.Add<engine::render::Camera>(cameraObject);
  camera.orthographic = true;
  camera.main = false;
  auto& effects = w.Add<game::SetInteractiveShaderEffects>(cameraObject);
  w.Field<host::Ref<host::SceneObject>>(effects, "target") = grass.objects[0].Get();

  host::SceneObject& ball = w.Create("Ball");
  w.Add<VelocityBody>(ball);
  auto& mover = w.Add<game::MoveInteractor>(ball);
  mover.moveSpeed = 3;

  host::SceneObject& digger = w.Create("Digger");
  auto& dig = w.Add<game::Dig>(digger);
  host::SceneObject& pet = w.Create("Pet");
  // At 12 units per second the three warm-up frames cover only 0.6 of the 30 units, so the pet is
  // still on its way when counting begins and the moving path is the one measured.
  pet.SetPosition({0, 0, -30});
  auto& follow = w.Add<game::Follow>(pet);
  w.Field<host::Ref<host::SceneObject>>(follow, "_followTransform") = &digger;
  auto& spin = w.Add<game::TurnAroundScript>(w.Create("Spinner"));

  host::SceneObject& blob = w.Create("Blob");
  // The ground's top is at -0.5 + 0.5 = 0, so the height expected at the end is 0 - 0.15 = -0.15.
  blob.SetPosition({1, 4, 1});
  w.Add<engine::render::MeshRenderer>(blob);
  auto& merge = w.Add<game::Merge>(blob);

  w.engine().Input().axes["Horizontal"] = 1;
  w.Field<bool>(dig, "_isWalking") = true;
  w.Start();
  w.Step(1.0f / 60.0f, 3);  // first frames done, every name known to the renderer

  // Created after the warm-up, so that setup and first-frame allocations stay out of the count.
  CountAllocations count;
  // The hooks are called directly instead of stepping the world, which keeps the engine's own
  // frame work out of the count.
  for (int frame = 0; frame < 10; ++frame) {
    grass.OnFrame();
    effects.OnFrame();
    mover.OnFrame();
    mover.OnPhysicsStep();
    follow.OnFrame();
    spin.OnFrame();
    merge.OnFrame();
  }
  EXPECT_EQ(count.Count(), 0u);
  EXPECT_FLOAT_EQ(merge.Length(), -0.15f);  // the hooks did their work
}

}  // namespace
}  // namespace fxtest
