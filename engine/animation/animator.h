#pragma once
// Animation controllers: parameters, states that play clips, transitions between states and
// events that call registered operations of components on the controller's object.
//
// Scene layout of an Animator (every list entry is a record; fields left out keep the
// defaults shown):
//
//   { "type": "Animator",
//     "speed": 1,                          // playback rate of the whole controller
//     "parameters": [
//       { "name": "Dig",   "kind": "Bool",  "defaultBool": false },
//       { "name": "Speed", "kind": "Float", "defaultFloat": 0 } ],
//     "clips": [
//       { "name": "DigClip", "length": 0.6,          // seconds
//         "tracks": [
//           { "path": "Model/Shovel",                  // child by names below the controller's
//                                                      // object; "" is the object itself
//             "property": "Rotation",                  // "Position" | "Rotation" | "Scale" (local;
//                                                      // rotation as Euler degrees)
//             "keys": [ { "time": 0,   "value": [0, 0, 0] },
//                       { "time": 0.3, "value": [60, 0, 0] } ] } ],
//         "events": [
//           { "time": 0.3, "method": "SingleDig",
//             "component": "CallDig",                  // optional: only this component type
//             "floatParameter": 0, "intParameter": 0, "stringParameter": "" } ] } ],
//     "states": [
//       { "name": "Idle", "clip": "IdleClip", "loop": true, "speed": 1, "layer": 0 },
//       { "name": "Dig",  "clip": "DigClip" } ],
//     "transitions": [
//       { "from": "any",  "to": "Dig",  "conditions": [ { "parameter": "Dig", "mode": "True" } ] },
//       { "from": "Dig",  "to": "Idle", "conditions": [ { "parameter": "Dig", "mode": "False" } ],
//         "exitTime": -1, "canTransitionToSelf": false } ],
//     "defaultState": "Idle",              // the starting state of layer 0
//     "layers": [ { "name": "Base", "defaultState": "Idle" } ] }
//
// Parameters: "kind" is "Bool" or "Float". Their current values are the runtime fields
// "boolValue" / "floatValue" of each record; they start at the defaults.
// Clips: keys are interpolated linearly and held before the first and after the last key.
// A clip with no keys for a target leaves it alone. A length of 0 or less makes a still pose
// whose events fire once when the state starts. A state without a clip lasts one second.
// Events: an event fires exactly once each time playback passes its time: also when one frame
// steps over it, at the end and the start of every loop, and once per pass when one long
// frame covers several passes. It calls the named registered operation on every enabled
// component of the controller's object that has it (of the named type only, when given).
// An operation with one Float, Int, String or Bool argument gets the event's floatParameter,
// intParameter, stringParameter or (intParameter != 0). Times outside [0, length] count as
// the nearest end.
// Transitions: "from" is a state name or "any"; conditions on parameters all have to hold:
// "True" / "False" for bools, "Greater" / "Less" than "threshold" for floats. With an
// "exitTime" of 0 or more the transition also waits until the state's normalised time (which
// keeps counting past 1 over loops) reaches it. At most one transition per layer per frame,
// "any" transitions first, then the current state's, each in list order; a transition
// switches at once (no blending) and the new state starts from its beginning. "any"
// transitions do not restart the state they lead to unless canTransitionToSelf.
// Layers: each state belongs to one layer; layers play side by side, and on a target that
// two layers key, the higher layer wins. A layer's default state is its "defaultState", for
// layer 0 the top-level "defaultState" when the layer gives none, otherwise its first state.
//
// Frame: the Animation subsystem advances every live controller once per frame after the
// components' OnFrame, with the scaled delta time: first the transitions, then time and
// events, then the pose. A controller whose object is hidden, or that is disabled, stands
// still and keeps its state.
//
// Names are resolved once, at the first use of the controller after its fields were set
// (call Rebind after changing the lists at run time). Faults in the content (an unknown
// clip, state or parameter) are written to the log once and the faulty part is left out.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "host/host.h"

namespace engine {

enum class AnimParamKind { Bool, Float };
enum class AnimTrackProperty { Position, Rotation, Scale };
enum class AnimConditionMode { True, False, Greater, Less };

struct AnimParameter {
  std::string name;
  AnimParamKind kind = AnimParamKind::Bool;
  bool defaultBool = false;
  float defaultFloat = 0;
  bool boolValue = false;  // current value
  float floatValue = 0;    // current value
  static void Reflect(host::TypeBuilder<AnimParameter>& t);
};

struct AnimKey {
  float time = 0;
  host::Vec3 value;
  static void Reflect(host::TypeBuilder<AnimKey>& t);
};

struct AnimTrack {
  std::string path;
  AnimTrackProperty property = AnimTrackProperty::Position;
  std::vector<AnimKey> keys;
  static void Reflect(host::TypeBuilder<AnimTrack>& t);
};

struct AnimEvent {
  float time = 0;
  std::string method;
  std::string component;
  float floatParameter = 0;
  int intParameter = 0;
  std::string stringParameter;
  static void Reflect(host::TypeBuilder<AnimEvent>& t);
};

struct AnimClip {
  std::string name;
  float length = 1;
  std::vector<AnimTrack> tracks;
  std::vector<AnimEvent> events;
  static void Reflect(host::TypeBuilder<AnimClip>& t);
};

struct AnimState {
  std::string name;
  std::string clip;
  bool loop = true;
  float speed = 1;
  int layer = 0;
  static void Reflect(host::TypeBuilder<AnimState>& t);
};

struct AnimCondition {
  std::string parameter;
  AnimConditionMode mode = AnimConditionMode::True;
  float threshold = 0;
  static void Reflect(host::TypeBuilder<AnimCondition>& t);
};

struct AnimTransition {
  std::string from;
  std::string to;
  std::vector<AnimCondition> conditions;
  float exitTime = -1;
  bool canTransitionToSelf = false;
  static void Reflect(host::TypeBuilder<AnimTransition>& t);
};

struct AnimLayer {
  std::string name;
  std::string defaultState;
  static void Reflect(host::TypeBuilder<AnimLayer>& t);
};

// What one layer is playing (runtime, readable by tools as "_playback").
struct AnimPlayback {
  int state = -1;             // index into states, -1 none
  float time = 0;             // seconds into the clip
  float normalizedTime = 0;   // time played in this state / clip length; counts on over loops
  static void Reflect(host::TypeBuilder<AnimPlayback>& t);
};

class Animator : public host::Animator {
 public:
  // Scene fields.
  float speed = 1;
  std::vector<AnimParameter> parameters;
  std::vector<AnimClip> clips;
  std::vector<AnimState> states;
  std::vector<AnimTransition> transitions;
  std::string defaultState;
  std::vector<AnimLayer> layers;

  // host::Animator
  void SetBool(std::string_view name, bool value) override;
  bool GetBool(std::string_view name) const override;
  void SetFloat(std::string_view name, float value) override;
  float GetFloat(std::string_view name) const override;
  void Play(std::string_view state, int layer, float normalizedTime) override;
  void ResetToInitial() override;
  const std::string& CurrentState(int layer = 0) const override;

  std::string CurrentStateName() const { return CurrentState(0); }
  float NormalizedTime(int layer = 0) const;
  float NormalizedTimeOfBase() const { return NormalizedTime(0); }
  int LayerCount() const;
  // Resolves names again after the lists were changed; the layers restart in their default
  // states, parameter values are kept.
  void Rebind();

  // One frame of the given length: transitions, time and events, pose.
  void Advance(float dt);

  static void Reflect(host::TypeBuilder<Animator>& t);

 private:
  friend class AnimationSystem;

  struct LayerRun {
    int generation = 0;        // bumped whenever the layer's state is set
    bool startInclusive = false;  // the next advance also fires events at its start time
  };
  struct EventRun {
    float time = 0;  // clamped into the clip
    int index = 0;   // into the clip's events
    bool warned = false;
    std::vector<host::Value> floatArgs, intArgs, stringArgs, boolArgs;
  };
  struct TransitionRun {
    int from = -1;  // -1: any state
    int to = -1;
    int firstCondition = 0, conditionCount = 0;
  };
  struct ConditionRun {
    int parameter = -1;  // -1: never holds
    AnimConditionMode mode = AnimConditionMode::True;
    float threshold = 0;
  };

  void EnsureBound() const { if (!bound_) const_cast<Animator*>(this)->Bind(); }
  void Bind();
  void Warn(std::string line);
  int FindState(std::string_view name, int layer) const;
  int FindParameter(std::string_view name) const;
  const AnimClip* ClipOf(int state) const;
  double LengthOf(int state) const;
  void Enter(int layer, int state, float normalizedTime);
  void EnterDefaults();
  bool ConditionsHold(const TransitionRun& t) const;
  void EvaluateTransitions(int layer);
  // False when the controller was destroyed, switched off or hidden by an event.
  bool AdvanceLayer(int layer, double dt);
  bool FireRange(int layer, int clip, double from, double to, bool inclusive, int generation);
  bool Fire(EventRun& e, const AnimEvent& def);
  void ApplyPose();
  void SampleInto(int layer);

  bool bound_ = false;
  int bindings_ = 0;                    // counts bindings, so a call can tell it was rebound
  std::vector<AnimPlayback> playback_;
  std::vector<LayerRun> layerRuns_;
  std::vector<int> layerDefault_;       // per layer: its default state or -1
  std::vector<int> stateClip_;          // per state: clip index or -1
  std::vector<int> clipEventStart_;     // per clip (+1): range into events_
  std::vector<EventRun> events_;        // per clip, in time order
  std::vector<int> clipTrackStart_;     // per clip (+1): range into trackTargets_
  std::vector<host::Ref<host::SceneObject>> trackTargets_;
  std::vector<TransitionRun> transitionRuns_;
  std::vector<ConditionRun> conditionRuns_;
  std::vector<std::string> warnings_;   // each fault is written once
  int listSlot_ = -1;                   // place in the subsystem's list
};

// Advances every live Animator of the scene once per frame, after the components' OnFrame.
class AnimationSystem : public Subsystem {
 public:
  void Attach(Scene& scene) override;
  void Detach(Scene& scene) override;
  void OnComponentAdded(host::Component& c) override;
  void OnComponentRemoved(host::Component& c) override;
  void AfterFrameHooks(Scene& scene, float dt) override;

  size_t AnimatorCount() const;

 private:
  std::vector<Animator*> animators_;
  bool updating_ = false;
  bool holes_ = false;
};

}  // namespace engine

namespace host {
template <>
struct EnumNames<engine::AnimParamKind> {
  static std::vector<std::pair<std::string, int>> Get() { return {{"Bool", 0}, {"Float", 1}}; }
};
template <>
struct EnumNames<engine::AnimTrackProperty> {
  static std::vector<std::pair<std::string, int>> Get() { return {{"Position", 0}, {"Rotation", 1}, {"Scale", 2}}; }
};
template <>
struct EnumNames<engine::AnimConditionMode> {
  static std::vector<std::pair<std::string, int>> Get() {
    return {{"True", 0}, {"False", 1}, {"Greater", 2}, {"Less", 3}};
  }
};
}  // namespace host
