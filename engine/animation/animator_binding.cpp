// Binding a controller to its object: states, parameters, tracks and events resolved once,
// with a warning for what the content names but the scene does not have.
#include "engine/animation/animator.h"

#include <algorithm>

namespace engine {

namespace {
// More layers than this are a content fault.
constexpr int kMaxLayers = 32;

// Follows a slash-separated path down from root, one name per turn. For "arm/hand" the first turn
// finds "arm" and leaves "hand" for the second. Empty names are skipped, so an empty path gives
// root itself. Among children of the same name the first wins, and a missing name gives null.
host::SceneObject* FindChildPath(host::SceneObject& root, std::string_view path) {
  host::SceneObject* at = &root;
  while (!path.empty() && at) {
    const size_t slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    // The last name has to be handled apart: npos + 1 wraps to 0, so the path would keep its full
    // length and the name would be looked up again below its own match.
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (name.empty()) continue;
    host::SceneObject* next = nullptr;
    for (int i = 0; i < at->ChildCount(); ++i)
      if (at->Child(i)->Name() == name) {
        next = at->Child(i);
        break;
      }
    at = next;
  }
  return at;
}
}  // namespace

// A text already in warnings_ is not logged again, so binding repeatedly does not fill the log
// with the same complaint.
void Animator::Warn(std::string line) {
  if (std::find(warnings_.begin(), warnings_.end(), line) != warnings_.end()) return;
  warnings_.push_back(line);
  host::log::Write("Animator on " + Object().Path() + ": " + line);
}

// Gives the index of the first state of that name, or -1. A negative layer searches all layers;
// otherwise a state of the same name on another layer is passed over.
int Animator::FindState(std::string_view name, int layer) const {
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == name && (layer < 0 || states[i].layer == layer)) return static_cast<int>(i);
  return -1;
}

int Animator::FindParameter(std::string_view name) const {
  for (size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].name == name) return static_cast<int>(i);
  return -1;
}

// Turns names into indices and flat arrays, then enters the default states. The results hold
// positions in states, clips and parameters, so adding, removing or reordering entries there calls
// for another bind.
void Animator::Bind() {
  // Has to be read before bound_ is set; further down it decides whether the parameters take their
  // defaults.
  const bool first = !bound_;
  bound_ = true;
  ++bindings_;

  // There is at least one layer even when none is declared, and states can raise the number: with
  // no layers and a state on layer 2, the count becomes 3.
  int layerCount = std::clamp(static_cast<int>(layers.size()), 1, kMaxLayers);
  for (const AnimState& s : states) {
    if (s.layer < 0 || s.layer >= kMaxLayers) {
      Warn("state \"" + s.name + "\" is on layer " + std::to_string(s.layer) + ", which is out of range; it never plays");
      continue;
    }
    layerCount = std::max(layerCount, s.layer + 1);
  }

  // The -1 stays for a state without a clip as well as for one whose clip is unknown; only the
  // second is worth a warning.
  stateClip_.assign(states.size(), -1);
  for (size_t i = 0; i < states.size(); ++i) {
    const AnimState& s = states[i];
    if (s.clip.empty()) continue;
    for (size_t c = 0; c < clips.size(); ++c)
      if (clips[c].name == s.clip) {
        stateClip_[i] = static_cast<int>(c);
        break;
      }
    if (stateClip_[i] < 0) Warn("state \"" + s.name + "\" plays an unknown clip \"" + s.clip + "\"");
  }

  // Events of each clip in time order; keys of each track in time order; track targets.
  events_.clear();
  // One entry more than there are clips, so the events of clip c run from entry c up to entry c +
  // 1. Clips with 2, 0 and 3 events give 0, 2, 2, 5. The track starts work the same way.
  clipEventStart_.assign(clips.size() + 1, 0);
  trackTargets_.clear();
  clipTrackStart_.assign(clips.size() + 1, 0);
  for (size_t c = 0; c < clips.size(); ++c) {
    AnimClip& clip = clips[c];
    // A negative or non-finite length counts as 0, which also puts the clip's events at 0 below.
    const double length = std::isfinite(clip.length) ? std::max(0.0f, clip.length) : 0.0;
    clipEventStart_[c] = static_cast<int>(events_.size());
    for (size_t e = 0; e < clip.events.size(); ++e) {
      const AnimEvent& def = clip.events[e];
      EventRun run;
      // Times are pulled into the clip: an event at 1.5 in a clip of length 1 lands at 1.
      run.time = static_cast<float>(std::clamp(std::isfinite(def.time) ? static_cast<double>(def.time) : 0.0, 0.0, length));
      run.index = static_cast<int>(e);
      run.floatArgs = {host::Value(def.floatParameter)};
      run.intArgs = {host::Value(def.intParameter)};
      run.stringArgs = {host::Value(def.stringParameter)};
      // An event has no bool parameter of its own, so a nonzero int stands for true.
      run.boolArgs = {host::Value(def.intParameter != 0)};
      if (def.method.empty()) Warn("an event of clip \"" + clip.name + "\" names no method");
      events_.push_back(std::move(run));
    }
    // Sorts only the part this clip has just added. Events at the same time keep their order in
    // the content, and index still tells their place in clip.events.
    std::stable_sort(events_.begin() + clipEventStart_[c], events_.end(),
                     [](const EventRun& a, const EventRun& b) { return a.time < b.time; });
    clipTrackStart_[c] = static_cast<int>(trackTargets_.size());
    for (AnimTrack& track : clip.tracks) {
      // This comes before the sorting because a NaN time would break the ordering that the
      // comparison must provide. The key is changed in the clip itself.
      for (AnimKey& k : track.keys)
        if (!std::isfinite(k.time)) {
          Warn("clip \"" + clip.name + "\" has a key without a finite time; it is put at 0");
          k.time = 0;
        }
      if (!std::is_sorted(track.keys.begin(), track.keys.end(),
                          [](const AnimKey& a, const AnimKey& b) { return a.time < b.time; }))
        std::stable_sort(track.keys.begin(), track.keys.end(),
                         [](const AnimKey& a, const AnimKey& b) { return a.time < b.time; });
      // An empty track path means the controller's own object. A target that is not found is still
      // stored, as null, so track k of clip c stays at clipTrackStart_[c] + k.
      host::SceneObject* target = FindChildPath(Object(), track.path);
      if (!target) Warn("clip \"" + clip.name + "\" animates \"" + track.path + "\", which is not below the controller");
      trackTargets_.emplace_back(target);
    }
  }
  clipEventStart_[clips.size()] = static_cast<int>(events_.size());
  clipTrackStart_[clips.size()] = static_cast<int>(trackTargets_.size());

  transitionRuns_.clear();
  conditionRuns_.clear();
  for (const AnimTransition& t : transitions) {
    TransitionRun run;
    // "any" is tested before the lookup, so it works as a keyword and cannot name a single source
    // state.
    if (t.from != "any") {
      run.from = FindState(t.from, -1);
      if (run.from < 0) {
        Warn("a transition starts at an unknown state \"" + t.from + "\"");
        run.to = -1;
      }
    }
    const int to = FindState(t.to, -1);
    if (to < 0) Warn("a transition leads to an unknown state \"" + t.to + "\"");
    // Only a transition with both ends known and on one layer gets its target here. The others are
    // still stored below, which keeps transitionRuns_ parallel to transitions.
    if ((t.from == "any" || run.from >= 0) && to >= 0) {
      if (run.from >= 0 && states[static_cast<size_t>(run.from)].layer != states[static_cast<size_t>(to)].layer)
        Warn("a transition from \"" + t.from + "\" to \"" + t.to + "\" crosses layers; it is left out");
      else
        run.to = to;
    }
    // Conditions of all transitions share one array. Each condition adds exactly one entry, even a
    // faulty one with parameter -1, so the start and the count describe the right stretch.
    run.firstCondition = static_cast<int>(conditionRuns_.size());
    for (const AnimCondition& c : t.conditions) {
      ConditionRun cr;
      cr.mode = c.mode;
      cr.threshold = c.threshold;
      cr.parameter = FindParameter(c.parameter);
      if (cr.parameter < 0) {
        Warn("a condition tests an unknown parameter \"" + c.parameter + "\"; its transition never happens");
      } else {
        // True and False suit only a Bool parameter, and the other modes only a parameter that is
        // not Bool. Testing True on a Float gives true != false and disables the condition.
        const bool wantsBool = c.mode == AnimConditionMode::True || c.mode == AnimConditionMode::False;
        const bool isBool = parameters[static_cast<size_t>(cr.parameter)].kind == AnimParamKind::Bool;
        if (wantsBool != isBool) {
          Warn("a condition tests \"" + c.parameter + "\" in a way that does not suit its kind; its transition never happens");
          cr.parameter = -1;
        }
      }
      conditionRuns_.push_back(cr);
    }
    run.conditionCount = static_cast<int>(t.conditions.size());
    transitionRuns_.push_back(run);
  }

  // Later binds leave the current values alone, so they survive a Rebind.
  if (first) {
    for (AnimParameter& p : parameters) {
      p.boolValue = p.defaultBool;
      p.floatValue = p.defaultFloat;
    }
  }
  playback_.assign(static_cast<size_t>(layerCount), AnimPlayback{});
  layerRuns_.resize(static_cast<size_t>(layerCount));
  layerDefault_.assign(static_cast<size_t>(layerCount), -1);
  for (int l = 0; l < layerCount; ++l) {
    std::string_view wanted;
    // A layer's own default comes first, then, for layer 0 only, the controller's. If neither
    // gives a state on this layer, its first state is taken, and a layer without states keeps -1.
    if (static_cast<size_t>(l) < layers.size() && !layers[static_cast<size_t>(l)].defaultState.empty())
      wanted = layers[static_cast<size_t>(l)].defaultState;
    else if (l == 0 && !defaultState.empty())
      wanted = defaultState;
    int s = -1;
    if (!wanted.empty()) {
      s = FindState(wanted, l);
      if (s < 0) Warn("layer " + std::to_string(l) + " starts in an unknown state \"" + std::string(wanted) + "\"");
    }
    if (s < 0)  // the layer's first state
      for (size_t i = 0; i < states.size(); ++i)
        if (states[i].layer == l) {
          s = static_cast<int>(i);
          break;
        }
    layerDefault_[static_cast<size_t>(l)] = s;
  }
  EnterDefaults();
}

// The pose is applied once, after all layers have been entered. Bind must have filled
// layerDefault_ for the same number of layers as playback_.
void Animator::EnterDefaults() {
  for (size_t l = 0; l < playback_.size(); ++l) Enter(static_cast<int>(l), layerDefault_[l], 0);
  ApplyPose();
}

// Bind takes a set bound_ to mean that the defaults were already loaded. Everything else is
// resolved anew, and playback restarts from the default states.
void Animator::Rebind() {
  bound_ = true;  // keep the parameter values
  Bind();
}

}  // namespace engine
