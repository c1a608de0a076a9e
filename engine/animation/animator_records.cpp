// The animation records and the controller as scene files write them: field names and types.
#include "engine/animation/animator.h"

namespace engine {

// Defaults and current values are separate fields: Bind copies the first into the second on a
// first bind only.
void AnimParameter::Reflect(host::TypeBuilder<AnimParameter>& t) {
  t.Field("name", &AnimParameter::name)
      .Field("kind", &AnimParameter::kind)
      .Field("defaultBool", &AnimParameter::defaultBool)
      .Field("defaultFloat", &AnimParameter::defaultFloat)
      .Field("boolValue", &AnimParameter::boolValue)
      .Field("floatValue", &AnimParameter::floatValue);
}

// Keys may be listed in any order, since Bind sorts them by time.
void AnimKey::Reflect(host::TypeBuilder<AnimKey>& t) { t.Field("time", &AnimKey::time).Field("value", &AnimKey::value); }

// The path is relative to the controller's object, with names separated by slashes; an empty one
// means that object.
void AnimTrack::Reflect(host::TypeBuilder<AnimTrack>& t) {
  t.Field("path", &AnimTrack::path).Field("property", &AnimTrack::property).Field("keys", &AnimTrack::keys);
}

// The time is limited to the clip's length when binding, and intParameter also supplies the bool
// argument.
void AnimEvent::Reflect(host::TypeBuilder<AnimEvent>& t) {
  t.Field("time", &AnimEvent::time)
      .Field("method", &AnimEvent::method)
      .Field("component", &AnimEvent::component)
      .Field("floatParameter", &AnimEvent::floatParameter)
      .Field("intParameter", &AnimEvent::intParameter)
      .Field("stringParameter", &AnimEvent::stringParameter);
}

void AnimClip::Reflect(host::TypeBuilder<AnimClip>& t) {
  t.Field("name", &AnimClip::name)
      .Field("length", &AnimClip::length)
      .Field("tracks", &AnimClip::tracks)
      .Field("events", &AnimClip::events);
}

// The clip is referred to by name and may be empty. The layer must lie from 0 to 31, or Bind
// reports the state as never playing.
void AnimState::Reflect(host::TypeBuilder<AnimState>& t) {
  t.Field("name", &AnimState::name)
      .Field("clip", &AnimState::clip)
      .Field("loop", &AnimState::loop)
      .Field("speed", &AnimState::speed)
      .Field("layer", &AnimState::layer);
}

// The mode has to suit the parameter's kind, or Bind disables the condition.
void AnimCondition::Reflect(host::TypeBuilder<AnimCondition>& t) {
  t.Field("parameter", &AnimCondition::parameter)
      .Field("mode", &AnimCondition::mode)
      .Field("threshold", &AnimCondition::threshold);
}

// Both ends are state names on the same layer, except that from may be "any".
void AnimTransition::Reflect(host::TypeBuilder<AnimTransition>& t) {
  t.Field("from", &AnimTransition::from)
      .Field("to", &AnimTransition::to)
      .Field("conditions", &AnimTransition::conditions)
      .Field("exitTime", &AnimTransition::exitTime)
      .Field("canTransitionToSelf", &AnimTransition::canTransitionToSelf);
}

// A layer's number is its position in the controller's list, not part of the record. Its
// defaultState goes before the controller's own.
void AnimLayer::Reflect(host::TypeBuilder<AnimLayer>& t) {
  t.Field("name", &AnimLayer::name).Field("defaultState", &AnimLayer::defaultState);
}

void AnimPlayback::Reflect(host::TypeBuilder<AnimPlayback>& t) {
  t.Field("state", &AnimPlayback::state)
      .Field("time", &AnimPlayback::time)
      .Field("normalizedTime", &AnimPlayback::normalizedTime);
}

// The "_playback" field exposes running state, which Bind rebuilds, so values put there before a
// bind do not last. "NormalizedTime" is served by NormalizedTimeOfBase, so the two names must not
// be assumed equal.
void Animator::Reflect(host::TypeBuilder<Animator>& t) {
  t.Field("speed", &Animator::speed)
      .Field("parameters", &Animator::parameters)
      .Field("clips", &Animator::clips)
      .Field("states", &Animator::states)
      .Field("transitions", &Animator::transitions)
      .Field("defaultState", &Animator::defaultState)
      .Field("layers", &Animator::layers)
      .Field("_playback", &Animator::playback_)
      .Method("SetBool", &Animator::SetBool)
      .Method("SetFloat", &Animator::SetFloat)
      .Method("Play", &Animator::Play)
      .Method("ResetToInitial", &Animator::ResetToInitial)
      .Method("Rebind", &Animator::Rebind)
      .Property("CurrentStateName", &Animator::CurrentStateName)
      .Property("NormalizedTime", &Animator::NormalizedTimeOfBase)
      .Property("LayerCount", &Animator::LayerCount);
}

HOST_REGISTER_COMPONENT(Animator)

}  // namespace engine
