/*
 * Assembles a digger and, on request, a joystick inside a PieceWorld, so that tests can drive the
 * real dig and steering code against recording fakes. The constructor creates the objects and
 * components first, then writes their references and tuning numbers into fields looked up by name.
 * AddJoystick does the same for the player controller and points it at the digger already built.
 * Nothing here starts the world; that is left to the test, which then reads results through the
 * pointers, the fakes' records and the named timers and flags.
 */
#pragma once
// A digger built in code the way a scene carries it: the Dig component with a recording
// navigation agent and animation controller, a model child, a dig point ahead of it and the
// two camera rigs; and the drag joystick with its two overlay images and frame counter.
#include "digger/dig.h"
#include "digger/player_controller.h"
#include "piece_world.h"

namespace digtest {

// An aggregate, so the field order matters to brace initialisers: {0.5f, 2.0f} sets the delay and
// the range and leaves the rest at their defaults.
struct DiggerSetup {
  float digDelay = 0.5f;
  float digRange = 1.0f;
  float normalSpeed = 4.0f;
  float digSpeed = 2.0f;
  int digPower = 1;
  host::Vec3 digPointLocal{0, 0, 1};
};

class DiggerWorld : public PieceWorld {
 public:
  explicit DiggerWorld(const DiggerSetup& setup = {}) {
    digger = &w.Create("Digger");
    digger->SetLayer(9);  // kept out of its own ground probe
    agent = &w.Add<FakeAgent>(*digger);
    dig = &w.Add<game::Dig>(*digger);
    model = &w.Create("Model", digger);
    animator = &w.Add<FakeAnimator>(*model);
    callDig = &w.Add<game::CallDig>(*model);
    digPoint = &w.Create("DigPoint", digger);
    digPoint->SetLocalPosition(setup.digPointLocal);
    defaultCamera = &w.Create("DefaultCamera");
    digCamera = &w.Create("DigCamera");
    // Just the default rig starts active, so a switch to the dig camera shows up as a change.
    digCamera->SetActive(false);

    // References are typed by the host interface, not by the fake: the NavAgent field receives the
    // FakeAgent.
    w.Field<host::Ref<game::Dig>>(*callDig, "_dig") = dig;
    w.Field<host::Ref<host::SceneObject>>(*dig, "_modelTransform") = model;
    w.Field<host::Ref<host::NavAgent>>(*dig, "_agent") = agent;
    w.Field<host::Ref<host::Animator>>(*dig, "_animator") = animator;
    w.Field<host::Ref<host::SceneObject>>(*dig, "_defaultCamera") = defaultCamera;
    w.Field<host::Ref<host::SceneObject>>(*dig, "_digCamera") = digCamera;
    w.Field<host::Ref<host::SceneObject>>(*dig, "_digPoint") = digPoint;
    w.Field<float>(*dig, "_digDelay") = setup.digDelay;
    w.Field<float>(*dig, "_digRange") = setup.digRange;
    w.Field<float>(*dig, "_normalSpeed") = setup.normalSpeed;
    w.Field<float>(*dig, "_digSpeed") = setup.digSpeed;
    // Power goes through the component's own setter, unlike the numbers above.
    dig->SetDigPower(setup.digPower);
  }

  // The joystick, steering this digger.
  game::PlayerController& AddJoystick(float sceneBorder = 50.0f) {
    host::SceneObject& ui = w.Create("Joystick");
    joystick = &w.Add<game::PlayerController>(ui);
    base = &w.Add<FakeElement>(w.Create("Base", &ui));
    knob = &w.Add<FakeElement>(w.Create("Knob", &ui));
    fps = &w.Add<FakeLabel>(w.Create("Fps", &ui));
    w.Field<host::Ref<game::Dig>>(*joystick, "_playerDig") = dig;
    w.Field<host::Ref<host::ScreenElement>>(*joystick, "_startTouchTransform") = base;
    w.Field<host::Ref<host::ScreenElement>>(*joystick, "_currentTouchTransform") = knob;
    w.Field<host::Ref<host::TextLabel>>(*joystick, "_fpsText") = fps;
    w.Field<float>(*joystick, "_joystickBorder") = sceneBorder;
    return *joystick;
  }

  void SetScreen(int width, int height) {
    w.engine().Input().screenWidth = width;
    w.engine().Input().screenHeight = height;
  }

  template <class T>
  T& DigField(std::string_view name) {
    // T appears only in the return type, so callers must spell it out. The result is a reference,
    // which lets a test write the field as well as read it.
    return w.Field<T>(*dig, name);
  }
  // These four return copies, so read them again after each step.
  float DigTimer() { return DigField<float>("_digTimer"); }
  float DigEndTimer() { return DigField<float>("_digEndTimer"); }
  bool PiecesNear() { return DigField<bool>("_piecesNear"); }
  bool CameraLow() { return DigField<bool>("_cameraLow"); }

  host::SceneObject* digger = nullptr;
  game::Dig* dig = nullptr;
  FakeAgent* agent = nullptr;
  FakeAnimator* animator = nullptr;
  game::CallDig* callDig = nullptr;
  host::SceneObject* model = nullptr;
  host::SceneObject* digPoint = nullptr;
  host::SceneObject* defaultCamera = nullptr;
  host::SceneObject* digCamera = nullptr;

  // Null until AddJoystick is called.
  game::PlayerController* joystick = nullptr;
  FakeElement* base = nullptr;
  FakeElement* knob = nullptr;
  FakeLabel* fps = nullptr;
};

}  // namespace digtest
