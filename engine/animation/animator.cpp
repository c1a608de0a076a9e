// An animation controller at play: parameters, states, transitions, events and poses.
#include "engine/animation/animator.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// A frame so long that it covers more passes of a looping clip than this skips the extra
// whole passes without their events, so a tiny clip and a huge frame cannot stall the frame.
constexpr double kMaxPassesPerFrame = 100000;

// CurrentState returns a reference, so the empty name has to outlive the call.
const std::string& EmptyName() {
  static const std::string empty;
  return empty;
}

// Needs at least one key, with the keys in ascending time. Between keys 0 at 0 s and 60 at 0.3 s,
// t = 0.1 gives u = 1/3 and the value 20.
host::Vec3 Sample(const std::vector<AnimKey>& keys, double t) {
  if (t <= keys.front().time) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  // Finds the first key later than t. The two checks above rule out both ends of the list, so this
  // key and the one before it exist.
  const auto it = std::upper_bound(keys.begin(), keys.end(), t,
                                   [](double v, const AnimKey& k) { return v < static_cast<double>(k.time); });
  const AnimKey& b = *it;
  const AnimKey& a = *(it - 1);
  const double span = static_cast<double>(b.time) - a.time;
  if (!(span > 0)) return b.value;
  const float u = static_cast<float>((t - a.time) / span);
  return a.value + (b.value - a.value) * u;
}
}  // namespace

// --- parameters ---

void Animator::SetBool(std::string_view name, bool value) {
  EnsureBound();
  const int i = FindParameter(name);
  if (i < 0) {
    Warn("there is no parameter \"" + std::string(name) + "\" to set");
    return;
  }
  parameters[static_cast<size_t>(i)].boolValue = value;
}

// An unknown name reads as false without a warning, unlike setting it.
bool Animator::GetBool(std::string_view name) const {
  EnsureBound();
  const int i = FindParameter(name);
  return i >= 0 && parameters[static_cast<size_t>(i)].boolValue;
}

void Animator::SetFloat(std::string_view name, float value) {
  EnsureBound();
  const int i = FindParameter(name);
  if (i < 0) {
    Warn("there is no parameter \"" + std::string(name) + "\" to set");
    return;
  }
  parameters[static_cast<size_t>(i)].floatValue = value;
}

float Animator::GetFloat(std::string_view name) const {
  EnsureBound();
  const int i = FindParameter(name);
  return i >= 0 ? parameters[static_cast<size_t>(i)].floatValue : 0.0f;
}

// --- states ---

const std::string& Animator::CurrentState(int layer) const {
  EnsureBound();
  if (layer < 0 || static_cast<size_t>(layer) >= playback_.size()) return EmptyName();
  const int s = playback_[static_cast<size_t>(layer)].state;
  return s >= 0 ? states[static_cast<size_t>(s)].name : EmptyName();
}

float Animator::NormalizedTime(int layer) const {
  EnsureBound();
  if (layer < 0 || static_cast<size_t>(layer) >= playback_.size()) return 0;
  return playback_[static_cast<size_t>(layer)].normalizedTime;
}

int Animator::LayerCount() const {
  EnsureBound();
  return static_cast<int>(playback_.size());
}

const AnimClip* Animator::ClipOf(int state) const {
  if (state < 0) return nullptr;
  const int c = stateClip_[static_cast<size_t>(state)];
  return c >= 0 ? &clips[static_cast<size_t>(c)] : nullptr;
}

// Returns 0 for a clip whose length is zero, negative or not finite; the callers take that as a
// still pose and never divide by it.
double Animator::LengthOf(int state) const {
  const AnimClip* clip = ClipOf(state);
  if (!clip) return 1.0;
  return std::isfinite(clip->length) && clip->length > 0 ? static_cast<double>(clip->length) : 0.0;
}

void Animator::Enter(int layer, int state, float normalizedTime) {
  AnimPlayback& pb = playback_[static_cast<size_t>(layer)];
  LayerRun& run = layerRuns_[static_cast<size_t>(layer)];
  // The new generation tells an AdvanceLayer or FireRange still running on this layer that its
  // state was replaced, so it stops without writing its old time back.
  ++run.generation;
  run.startInclusive = true;
  pb.state = state;
  pb.time = 0;
  pb.normalizedTime = 0;
  if (state < 0) return;
  const double length = LengthOf(state);
  double n = std::isfinite(normalizedTime) ? std::max(0.0, static_cast<double>(normalizedTime)) : 0.0;
  // A start of 2.25 becomes 0.25 in a looping state and 1 in one that does not loop.
  if (states[static_cast<size_t>(state)].loop) n -= std::floor(n);
  else n = std::min(n, 1.0);
  if (length <= 0) return;
  pb.time = static_cast<float>(n * length);
  pb.normalizedTime = static_cast<float>(n);
}

// Layer -1 is accepted: the state found then decides which layer it plays on. The layer's pose is
// written at once, but events at the start time wait for the next Advance.
void Animator::Play(std::string_view state, int layer, float normalizedTime) {
  EnsureBound();
  if (layer >= static_cast<int>(playback_.size()) || layer < -1) {
    Warn("there is no layer " + std::to_string(layer) + " to play \"" + std::string(state) + "\" on");
    return;
  }
  const int s = FindState(state, layer);
  if (s < 0) {
    Warn("there is no state \"" + std::string(state) + "\"" + (layer >= 0 ? " on layer " + std::to_string(layer) : ""));
    return;
  }
  const int on = states[static_cast<size_t>(s)].layer;
  if (on < 0 || on >= static_cast<int>(playback_.size())) return;  // a state on no layer (reported at binding)
  Enter(on, s, normalizedTime);
  SampleInto(on);
}

void Animator::ResetToInitial() {
  if (!bound_) {
    Bind();
    return;
  }
  for (AnimParameter& p : parameters) {
    p.boolValue = p.defaultBool;
    p.floatValue = p.defaultFloat;
  }
  EnterDefaults();
}

// --- the frame ---

bool Animator::ConditionsHold(const TransitionRun& t) const {
  // With no conditions the loop does not run and the transition holds. A condition whose parameter
  // was not resolved blocks the whole transition.
  for (int k = 0; k < t.conditionCount; ++k) {
    const ConditionRun& c = conditionRuns_[static_cast<size_t>(t.firstCondition + k)];
    if (c.parameter < 0) return false;
    const AnimParameter& p = parameters[static_cast<size_t>(c.parameter)];
    bool ok = false;
    switch (c.mode) {
      case AnimConditionMode::True: ok = p.boolValue; break;
      case AnimConditionMode::False: ok = !p.boolValue; break;
      case AnimConditionMode::Greater: ok = p.floatValue > c.threshold; break;
      case AnimConditionMode::Less: ok = p.floatValue < c.threshold; break;
    }
    if (!ok) return false;
  }
  return true;
}

void Animator::EvaluateTransitions(int layer) {
  const AnimPlayback& pb = playback_[static_cast<size_t>(layer)];
  const int current = pb.state;
  // The first pass takes the transitions from any state, the second those leaving the current one.
  // A layer without a state can therefore still be started by the first pass. Returning after
  // Enter keeps it to one switch per call.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < transitionRuns_.size(); ++i) {
      const TransitionRun& t = transitionRuns_[i];
      if (t.to < 0 || states[static_cast<size_t>(t.to)].layer != layer) continue;
      const AnimTransition& def = transitions[i];
      if (pass == 0) {
        if (t.from != -1 || (t.to == current && !def.canTransitionToSelf)) continue;
      } else if (current < 0 || t.from != current) {
        continue;
      }
      // This is the time reached by the previous advance, so a state that gets to its exit time in
      // this frame is left in the next one at the earliest.
      if (def.exitTime >= 0 && pb.normalizedTime < def.exitTime) continue;
      if (!ConditionsHold(t)) continue;
      Enter(layer, t.to, 0);
      return;
    }
  }
}

// The invoked operations may destroy, disable or rebind this controller, so its state is checked
// again after each call.
bool Animator::Fire(EventRun& e, const AnimEvent& def) {
  // Returns false when the controller is gone or no longer live after a call.
  const host::Ref<Animator> self(this);
  host::SceneObject& o = Object();
  const int binding = bindings_;
  bool reached = false;
  // The component list is read afresh on each turn, because an invoked operation may add or remove
  // components.
  for (size_t i = 0; i < o.Components().size(); ++i) {
    host::Component* c = o.Components()[i];
    if (!c->Enabled()) continue;
    if (!def.component.empty() && c->TypeName() != def.component) continue;
    const host::MethodDesc* m = c->Type().FindMethod(def.method);
    if (!m) continue;
    static const std::vector<host::Value> kNoArgs;
    const std::vector<host::Value>* args = &kNoArgs;
    if (m->params.size() == 1) {
      switch (m->params[0]) {
        case host::FieldKind::Float: args = &e.floatArgs; break;
        case host::FieldKind::Int: args = &e.intArgs; break;
        case host::FieldKind::String: args = &e.stringArgs; break;
        case host::FieldKind::Bool: args = &e.boolArgs; break;
        default: args = nullptr; break;
      }
    } else if (!m->params.empty()) {
      args = nullptr;
    }
    if (!args) continue;  // an operation an event cannot call
    reached = true;
    m->invoke(c, *args);
    // Alive has to be asked first: IsLive would read a member of a controller that may be
    // destroyed.
    if (!self.Alive() || !IsLive()) return false;
    if (bindings_ != binding) return true;  // rebound by the call: `e` is no more
  }
  if (!reached && !e.warned) {
    e.warned = true;
    Warn("event \"" + def.method + "\"" + (def.component.empty() ? "" : " of " + def.component) + " at " +
         host::FormatFloat(e.time) + " s has no receiver on the object");
  }
  return true;
}

// Fires events in the window after `from` up to and including `to`; `inclusive` adds `from`
// itself. An event at 0.3 fires for the window 0.1 to 0.3 and not again for 0.3 to 0.5. The early
// break relies on events_ being in time order.
bool Animator::FireRange(int layer, int clip, double from, double to, bool inclusive, int generation) {
  const int begin = clipEventStart_[static_cast<size_t>(clip)];
  const int end = clipEventStart_[static_cast<size_t>(clip) + 1];
  const AnimClip& def = clips[static_cast<size_t>(clip)];
  const int binding = bindings_;
  for (int k = begin; k < end; ++k) {
    const double t = events_[static_cast<size_t>(k)].time;
    if (t > to) break;
    if (inclusive ? t < from : t <= from) continue;
    EventRun& e = events_[static_cast<size_t>(k)];
    // events_ is sorted by time, so e.index leads back to the event's place in the clip's own
    // list.
    if (!Fire(e, def.events[static_cast<size_t>(e.index)])) return false;
    // An event may have changed what plays (Play, ResetToInitial, Rebind): the rest of this
    // frame's playback on the layer is dropped.
    if (bindings_ != binding || layerRuns_[static_cast<size_t>(layer)].generation != generation) return true;
  }
  return true;
}

// With a looping clip of 0.6 s at time 0.5 and 0.3 s to play, events after 0.5 up to 0.6 fire,
// then those from 0 to 0.2. The time ends at 0.2 and the normalised time grows by 0.5.
bool Animator::AdvanceLayer(int layer, double dt) {
  AnimPlayback& pb = playback_[static_cast<size_t>(layer)];
  LayerRun& run = layerRuns_[static_cast<size_t>(layer)];
  if (pb.state < 0) return true;
  const AnimState& state = states[static_cast<size_t>(pb.state)];
  const int clip = stateClip_[static_cast<size_t>(pb.state)];
  const double length = LengthOf(pb.state);
  const int generation = run.generation;
  const int binding = bindings_;
  const bool inclusive = run.startInclusive;
  // Cleared before any event fires: an event that enters a new state sets it again, and clearing
  // it later would lose that state's start events.
  run.startInclusive = false;
  const double rate = std::isfinite(state.speed) ? std::max(0.0f, state.speed) : 0.0;
  double remaining = dt * rate;
  // The binding is compared first, so `run` is not read after a rebind that may have replaced the
  // layer list.
  auto changed = [&] { return bindings_ != binding || run.generation != generation; };

  if (length <= 0) {  // a still pose: its events fire once as it starts
    pb.normalizedTime = 1;
    if (inclusive && clip >= 0) return FireRange(layer, clip, 0, 0, true, generation);
    return true;
  }
  // A frame of zero length still goes on when the state has just started, so that its start events
  // fire.
  if (remaining <= 0 && !inclusive) return true;
  // Taken before `remaining` is cut down, so the normalised time also counts the passes that are
  // skipped.
  const float step = static_cast<float>(remaining / length);

  double t = std::isfinite(pb.time) ? std::clamp(static_cast<double>(pb.time), 0.0, length) : 0.0;
  bool incl = inclusive;
  if (state.loop) {
    if (remaining / length > kMaxPassesPerFrame)
      remaining = length * kMaxPassesPerFrame + std::fmod(remaining, length);
    for (;;) {
      // Window ends are rounded to the stored precision first, so the end of one window is
      // exactly the start of the next and no event can fall between or into both.
      const double end = static_cast<float>(t + remaining);
      if (end < length) {
        if (clip >= 0 && !FireRange(layer, clip, t, end, incl, generation)) return false;
        if (changed()) return true;
        t = end;
        break;
      }
      // Landing exactly on the length also comes here: events at the end fire, then the next turn
      // fires those at 0. The following frame starts exclusively from 0, so they do not fire
      // twice.
      if (clip >= 0 && !FireRange(layer, clip, t, length, incl, generation)) return false;
      if (changed()) return true;
      remaining = std::max(0.0, remaining - (length - t));
      t = 0;
      incl = true;
    }
  } else {
    // Once the time rests at the length, later windows are empty and the end events do not repeat.
    // The normalised time still grows past 1.
    const double end = std::min(static_cast<double>(static_cast<float>(t + remaining)), length);
    if (clip >= 0 && !FireRange(layer, clip, t, end, incl, generation)) return false;
    if (changed()) return true;
    t = end;
  }
  // Reached only when no event changed the layer; otherwise this would overwrite the time that
  // Enter has set.
  pb.time = static_cast<float>(t);
  pb.normalizedTime += step;
  return true;
}

void Animator::SampleInto(int layer) {
  const AnimPlayback& pb = playback_[static_cast<size_t>(layer)];
  if (pb.state < 0) return;
  const int c = stateClip_[static_cast<size_t>(pb.state)];
  if (c < 0) return;
  const AnimClip& clip = clips[static_cast<size_t>(c)];
  const int first = clipTrackStart_[static_cast<size_t>(c)];
  // trackTargets_ holds the targets of all clips in one list, so a track's target is at the clip's
  // first place plus k. Tracks without a living target or without keys are passed over.
  for (size_t k = 0; k < clip.tracks.size(); ++k) {
    const AnimTrack& track = clip.tracks[k];
    host::SceneObject* target = trackTargets_[static_cast<size_t>(first) + k].Get();
    if (!target || track.keys.empty()) continue;
    const host::Vec3 v = Sample(track.keys, pb.time);
    switch (track.property) {
      case AnimTrackProperty::Position:
        if (!target->LocalPosition().ExactlyEquals(v)) target->SetLocalPosition(v);
        break;
      case AnimTrackProperty::Rotation: {
        const host::Quat q = host::Quat::Euler(v);
        const host::Quat now = target->LocalRotation();
        if (q.x != now.x || q.y != now.y || q.z != now.z || q.w != now.w) target->SetLocalRotation(q);
        break;
      }
      case AnimTrackProperty::Scale:
        if (!target->LocalScale().ExactlyEquals(v)) target->SetLocalScale(v);
        break;
    }
  }
}

void Animator::ApplyPose() {
  // Ascending order lets a higher layer overwrite what a lower one wrote to the same target.
  for (size_t l = 0; l < playback_.size(); ++l) SampleInto(static_cast<int>(l));
}

void Animator::Advance(float dt) {
  EnsureBound();
  if (!IsLive()) return;
  const host::Ref<Animator> self(this);
  // A negative or non-finite product of delta and speed counts as 0, so playback never runs
  // backwards.
  const double d = std::isfinite(dt) && std::isfinite(speed) ? std::max(0.0, static_cast<double>(dt) * speed) : 0.0;
  for (size_t l = 0; l < playback_.size(); ++l) {
    // Transitions come first, so a newly entered state already plays for this frame's whole delta.
    EvaluateTransitions(static_cast<int>(l));
    if (!AdvanceLayer(static_cast<int>(l), d)) return;  // gone or switched off by an event
  }
  // The pose is written after all layers have advanced, and only if the events left the controller
  // alive and live.
  if (self.Alive() && IsLive()) ApplyPose();
}

}  // namespace engine
