// Animation controllers: events once per pass at any frame rate, parameters and transitions,
// playing from a normalised time, the reset to the initial state, clips that pose objects,
// and events that call registered operations on the controller's object.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/scene_loading.h"
#include "tests/support/test_world.h"

namespace animtest {

// Receives animation events and writes down what it got.
class EventLog : public host::Component {
 public:
  // One entry per recorded call in order of arrival, so tests can compare sequence as well as
  // counts. Mark stores its argument instead of its own name.
  std::vector<std::string> calls;
  std::vector<float> floats;
  // Sum of the arguments passed to Count, not the number of calls.
  int counter = 0;

  void Stroke() { calls.push_back("Stroke"); }
  void AtStart() { calls.push_back("AtStart"); }
  void AtEnd() { calls.push_back("AtEnd"); }
  void Mark(std::string_view what) { calls.push_back(std::string(what)); }
  void TakeFloat(float f) { floats.push_back(f); }
  void Count(int n) { counter += n; }
  // The entry is written first because DestroyImmediate removes the object, and this component
  // with it, within the call. No member may be touched afterwards.
  void Vanish() {
    calls.push_back("Vanish");
    host::scene::DestroyImmediate(Object());
  }
  void Hide() {
    calls.push_back("Hide");
    Object().SetActive(false);
  }
  // Registered like the others, but an event has no way to supply two integers, so an entry here
  // would mean the call was wrongly attempted.
  void TwoArguments(int, int) { calls.push_back("TwoArguments"); }
  // Re-enters the controller while it is still dispatching the event that called this, which is
  // the case the playback has to survive.
  void PlayB() {
    calls.push_back("PlayB");
    if (auto* a = Object().GetComponent<host::Animator>()) a->Play("B", 0, 0);
  }
  // Counts exact matches by adding each comparison as 0 or 1. Since Mark logs its argument,
  // Calls("hello") counts the events that carried that string.
  int Calls(std::string_view what) const {
    int n = 0;
    for (const auto& c : calls) n += c == what;
    return n;
  }

  // Events name their operation as text, so a method can be reached only under the name it is
  // registered with here.
  static void Reflect(host::TypeBuilder<EventLog>& t) {
    t.Field("calls", &EventLog::calls)
        .Field("floats", &EventLog::floats)
        .Field("counter", &EventLog::counter)
        .Method("Stroke", &EventLog::Stroke)
        .Method("AtStart", &EventLog::AtStart)
        .Method("AtEnd", &EventLog::AtEnd)
        .Method("Mark", &EventLog::Mark)
        .Method("TakeFloat", &EventLog::TakeFloat)
        .Method("Count", &EventLog::Count)
        .Method("Vanish", &EventLog::Vanish)
        .Method("Hide", &EventLog::Hide)
        .Method("TwoArguments", &EventLog::TwoArguments)
        .Method("PlayB", &EventLog::PlayB);
  }
};
HOST_REGISTER_COMPONENT(EventLog)

// A second receiver type with a same-named operation, to tell receivers apart.
class OtherLog : public host::Component {
 public:
  int strokes = 0;
  void Stroke() { ++strokes; }
  static void Reflect(host::TypeBuilder<OtherLog>& t) {
    t.Field("strokes", &OtherLog::strokes).Method("Stroke", &OtherLog::Stroke);
  }
};
HOST_REGISTER_COMPONENT(OtherLog)

namespace {

using engine::AnimClip;
using engine::AnimConditionMode;
using engine::AnimEvent;
using engine::AnimParamKind;
using engine::AnimState;
using engine::AnimTrackProperty;
using engine::Animator;
using host::Vec3;

// With component left empty, the event goes to every enabled component of the object that has the
// operation; a type name limits it to that type.
AnimEvent Event(float time, std::string method, std::string component = "") {
  AnimEvent e;
  e.time = time;
  e.method = std::move(method);
  e.component = std::move(component);
  return e;
}

// Events are kept in the order given, which need not be time order. Tests that pose something add
// the tracks to the returned clip.
AnimClip Clip(std::string name, float length, std::vector<AnimEvent> events = {}) {
  AnimClip c;
  c.name = std::move(name);
  c.length = length;
  c.events = std::move(events);
  return c;
}

// Loops unless told otherwise, so a test of a one-shot clip has to pass false.
AnimState State(std::string name, std::string clip, bool loop = true, int layer = 0) {
  AnimState s;
  s.name = std::move(name);
  s.clip = std::move(clip);
  s.loop = loop;
  s.layer = layer;
  return s;
}

engine::AnimParameter Param(std::string name, AnimParamKind kind, bool defaultBool = false, float defaultFloat = 0) {
  engine::AnimParameter p;
  p.name = std::move(name);
  p.kind = kind;
  p.defaultBool = defaultBool;
  p.defaultFloat = defaultFloat;
  return p;
}

// A from of "any" applies whatever state is current. The default exitTime of -1 leaves the
// decision to the conditions alone.
engine::AnimTransition Transition(std::string from, std::string to, std::vector<engine::AnimCondition> conditions,
                                  float exitTime = -1) {
  engine::AnimTransition t;
  t.from = std::move(from);
  t.to = std::move(to);
  t.conditions = std::move(conditions);
  t.exitTime = exitTime;
  return t;
}

// The threshold matters to the Greater and Less modes; True and False conditions leave it at 0.
engine::AnimCondition When(std::string parameter, AnimConditionMode mode, float threshold = 0) {
  engine::AnimCondition c;
  c.parameter = std::move(parameter);
  c.mode = mode;
  c.threshold = threshold;
  return c;
}

class AnimatorTest : public ::testing::Test {
 protected:
  // The world is declared first and so built first, as the three references are bound to things it
  // creates. They dangle once a test destroys the object.
  AnimatorTest() : object(w.Create("Digger")), log(w.Add<EventLog>(object)), animator(w.Add<Animator>(object)) {}

  void Run(float dt, int frames) { w.Step(dt, frames); }

  TestWorld w;
  host::SceneObject& object;
  EventLog& log;
  Animator& animator;
};

// --- events at any frame rate ---

struct FrameCase {
  const char* name;
  float dt;
  // Number of steps of dt seconds each; the product is the played time from which the expected
  // counts are derived.
  int frames;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failures
// instead of raw bytes.
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class EventPassTest : public AnimatorTest, public ::testing::WithParamInterface<FrameCase> {};

// A looping clip of 0.5 s with a stroke at 0.25 and events at its very start and end.
TEST_P(EventPassTest, EachEventFiresOncePerPassOfItsTime) {
  const FrameCase c = GetParam();
  animator.clips = {Clip("Dig", 0.5f, {Event(0.25f, "Stroke"), Event(0, "AtStart"), Event(0.5f, "AtEnd")})};
  animator.states = {State("Dig", "Dig")};
  w.Start();
  Run(c.dt, c.frames);
  // Widens the same float step the frames receive, so its rounding is part of the expectation too.
  // For 87 frames at 30 fps, played is about 2.9: strokes are floor(2.65 / 0.5) + 1 = 6, starts
  // floor(5.8) + 1 = 6 and ends 5.
  const double played = static_cast<double>(c.dt) * c.frames;
  const int strokes = static_cast<int>(std::floor((played - 0.25) / 0.5)) + 1;
  const int starts = static_cast<int>(std::floor(played / 0.5)) + 1;  // the first pass starts at once
  // No extra 1 here, since an end is reached only after a full pass. When play stops exactly on a
  // boundary, as with five frames of 0.5 s, the end of pass five and the start of pass six both
  // count: 5 ends, 6 starts.
  const int ends = static_cast<int>(std::floor(played / 0.5));
  EXPECT_EQ(log.Calls("Stroke"), strokes) << "played " << played << " s";
  EXPECT_EQ(log.Calls("AtStart"), starts);
  EXPECT_EQ(log.Calls("AtEnd"), ends);
}

// The cases cover steps shorter than the clip, steps landing exactly on the event times and steps
// spanning several passes. The lambda turns each case name into the test name, so names must be
// unique and limited to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    FrameRates, EventPassTest,
    ::testing::Values(FrameCase{"30fps", 1.0f / 30, 87}, FrameCase{"60fps", 1.0f / 60, 174},
                      FrameCase{"144fps", 1.0f / 144, 417}, FrameCase{"framesOnTheStroke", 0.25f, 11},
                      FrameCase{"onePassPerFrame", 0.5f, 5}, FrameCase{"unevenBigFrames", 0.7f, 4},
                      FrameCase{"oneHugeFrame", 2.9f, 1}, FrameCase{"aMinuteAt60", 1.0f / 60, 3570}),
    [](const ::testing::TestParamInfo<FrameCase>& i) { return std::string(i.param.name); });

TEST_F(AnimatorTest, AFrameEndingAHairBeforeAnEventTimeStillFiresItOnce) {
  // From 0.2 a frame of this length ends 4e-9 s short of 0.25 in exact terms, yet at 0.25 once
  // stored as a float: the event must fire in that frame, not be lost between two frames.
  animator.clips = {Clip("Dig", 1, {Event(0.25f, "Stroke")})};
  animator.states = {State("Dig", "Dig")};
  w.Start();
  animator.Play("Dig", 0, 0.2f);
  Run(0x1.999996p-5f, 1);
  EXPECT_EQ(log.Calls("Stroke"), 1);
  // Moves on to about 0.35, so an event that was still treated as pending would show up as a
  // second stroke.
  Run(0.01f, 10);
  EXPECT_EQ(log.Calls("Stroke"), 1);
}

TEST_F(AnimatorTest, OneFrameOverSeveralPassesFiresEveryPassInOrder) {
  // The later event is listed first, so the expected order A, B holds only if events fire by time
  // rather than by list position.
  AnimClip clip = Clip("Two", 0.4f, {Event(0.3f, "Mark"), Event(0.1f, "Mark")});
  clip.events[0].stringParameter = "B";
  clip.events[1].stringParameter = "A";
  animator.clips = {clip};
  animator.states = {State("Two", "Two")};
  w.Start();
  Run(1.0f, 1);  // passes the events at 0.1, 0.3, 0.5, 0.7 and 0.9
  EXPECT_EQ(log.calls, (std::vector<std::string>{"A", "B", "A", "B", "A"}));
}

TEST_F(AnimatorTest, AClipThatDoesNotLoopFiresItsEventsOnceAndHoldsItsEnd) {
  animator.clips = {Clip("Once", 0.5f, {Event(0.2f, "Stroke"), Event(0.5f, "AtEnd")})};
  animator.states = {State("Once", "Once", /*loop=*/false)};
  w.Start();
  Run(1.0f / 60, 180);
  EXPECT_EQ(log.Calls("Stroke"), 1);
  EXPECT_EQ(log.Calls("AtEnd"), 1);
  // Three seconds over a clip of 0.5 s gives about 6, although the pose stopped at 1.
  EXPECT_GT(animator.NormalizedTime(), 5.0f);  // keeps counting for exit times
}

TEST_F(AnimatorTest, AStillPoseFiresItsEventsOnceAndAHugeFrameCannotStallIt) {
  // The pose clip has no length, so there are no passes to count: its events fire once even in a
  // looping state, including the one at 3 that lies beyond the clip's end.
  animator.clips = {Clip("Pose", 0, {Event(0, "Stroke"), Event(3, "AtEnd")}),
                    Clip("Tiny", 1e-6f, {Event(0, "AtStart")})};
  animator.states = {State("Pose", "Pose"), State("Tiny", "Tiny")};
  w.Start();
  Run(1000.0f, 3);
  EXPECT_EQ(log.Calls("Stroke"), 1);
  EXPECT_EQ(log.Calls("AtEnd"), 1);
  // A micro clip and a long frame: passes beyond the guard are skipped, the frame ends.
  animator.Play("Tiny", 0, 0);
  // At 1e-6 s a pass, this frame spans about a billion passes. The test asks for more than 1000 of
  // them and for the call to return.
  Run(1000.0f, 1);
  EXPECT_GT(log.Calls("AtStart"), 1000);
  EXPECT_EQ(animator.CurrentState(), "Tiny");
}

TEST_F(AnimatorTest, ASpeedScalesPlaybackAndZeroOrNegativeStopsIt) {
  animator.clips = {Clip("Dig", 1.0f, {Event(0.5f, "Stroke")})};
  animator.states = {State("Dig", "Dig")};
  // State speed scales clip time: a frame of 0.3 s covers 0.6 s of clip and so crosses the stroke
  // at 0.5. The controller's own speed is changed separately below.
  animator.states[0].speed = 2;
  w.Start();
  Run(0.3f, 1);
  EXPECT_EQ(log.Calls("Stroke"), 1);  // 0.6 s of clip
  animator.speed = 0;
  Run(0.3f, 10);
  EXPECT_EQ(log.Calls("Stroke"), 1);
  animator.speed = -1;
  Run(0.3f, 10);
  EXPECT_EQ(log.Calls("Stroke"), 1);
  // Still where the first frame left it: a negative speed holds the time and does not rewind it.
  EXPECT_NEAR(animator.NormalizedTime(), 0.6f, 1e-5f);
}

// --- parameters and transitions ---

class LocomotionTest : public AnimatorTest {
 protected:
  // Tests address these lists by position: parameters[0] is Dig and [2] is Speed, clips[2] is the
  // dig clip, transitions[0] the any-state one. Keep the order when adding entries. Tests that
  // edit the lists after Start call Rebind.
  void SetUp() override {
    animator.parameters = {Param("Dig", AnimParamKind::Bool), Param("Ground", AnimParamKind::Bool, true),
                           Param("Speed", AnimParamKind::Float, false, 0)};
    animator.clips = {Clip("IdleClip", 1), Clip("WalkClip", 0.8f), Clip("DigClip", 0.5f, {Event(0, "Stroke")})};
    animator.states = {State("Idle", "IdleClip"), State("Walk", "WalkClip"), State("Dig", "DigClip")};
    animator.transitions = {
        Transition("any", "Dig", {When("Dig", AnimConditionMode::True)}),
        Transition("Dig", "Idle", {When("Dig", AnimConditionMode::False)}),
        Transition("Idle", "Walk", {When("Speed", AnimConditionMode::Greater, 0.1f), When("Ground", AnimConditionMode::True)}),
        Transition("Walk", "Idle", {When("Speed", AnimConditionMode::Less, 0.1f)}),
    };
    animator.defaultState = "Idle";
    w.Start();
  }
};

TEST_F(LocomotionTest, ParametersStartAtTheirDefaultsAndReadBack) {
  EXPECT_FALSE(animator.GetBool("Dig"));
  EXPECT_TRUE(animator.GetBool("Ground"));
  EXPECT_EQ(animator.GetFloat("Speed"), 0.0f);
  animator.SetFloat("Speed", 0.75f);
  animator.SetBool("Dig", true);
  EXPECT_EQ(animator.GetFloat("Speed"), 0.75f);
  EXPECT_TRUE(animator.GetBool("Dig"));
  // Tools read the current values from the scene fields.
  auto& params = w.Field<std::vector<engine::AnimParameter>>(animator, "parameters");
  EXPECT_TRUE(params[0].boolValue);
  EXPECT_EQ(params[2].floatValue, 0.75f);
}

TEST_F(LocomotionTest, ConditionsOnParametersChooseTheState) {
  struct Step {
    const char* what;
    bool dig;
    bool ground;
    float speed;
    const char* state;
  };
  // The steps form one continuous run: each starts in the state the previous one left, so
  // reordering or removing a row changes what later rows test. The row at exactly 0.1, for
  // instance, means something only because the controller is in Idle by then.
  const Step steps[] = {
      {"starts in the default state", false, true, 0, "Idle"},
      {"a float above its threshold", false, true, 0.5f, "Walk"},
      {"stays while it holds", false, true, 1, "Walk"},
      {"below the threshold goes back", false, true, 0.05f, "Idle"},
      {"every condition has to hold", false, false, 0.5f, "Idle"},
      {"exactly the threshold is not above it", false, true, 0.1f, "Idle"},
      {"an any-state transition takes over", true, true, 0.5f, "Dig"},
      {"and stays", true, false, 0, "Dig"},
      {"its own way out", false, true, 0, "Idle"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    animator.SetBool("Dig", s.dig);
    animator.SetBool("Ground", s.ground);
    animator.SetFloat("Speed", s.speed);
    Run(1.0f / 60, 1);
    EXPECT_EQ(animator.CurrentState(), s.state);
    // Reads the state through the reflected property as well, so the registered name and the C++
    // accessor cannot drift apart.
    EXPECT_EQ(std::get<std::string>(animator.Type().FindProperty("CurrentStateName")->get(&animator)), s.state);
  }
}

TEST_F(LocomotionTest, AnAnyStateTransitionDoesNotRestartTheStateItLeadsTo) {
  animator.SetBool("Dig", true);
  Run(1.0f / 60, 54);  // 0.9 s: strokes at 0 and 0.5
  EXPECT_EQ(log.Calls("Stroke"), 2);
  // Now the any-state transition is taken in every frame and each restart fires the stroke at time
  // 0, so ten frames add 10 to the 2 already logged. Dig is not set again, so its value has to
  // survive Rebind.
  animator.transitions[0].canTransitionToSelf = true;  // restarts every frame
  animator.Rebind();
  Run(1.0f / 60, 10);
  EXPECT_EQ(log.Calls("Stroke"), 12);
}

TEST_F(LocomotionTest, ATransitionTakesEffectInTheFrameItsConditionIsSet) {
  // The game sets its flags in OnFrame; the controller switches before it plays that frame,
  // so the stroke at the start of the dig clip falls in the same frame.
  animator.SetBool("Dig", true);
  Run(1.0f / 60, 1);
  EXPECT_EQ(log.Calls("Stroke"), 1);
}

TEST_F(LocomotionTest, SteadyPlayingAllocatesNothing) {
  // Walking and digging as the game drives it: flags and speed set every frame, transitions
  // taken, a posed child, stroke events calling an operation, and the popup's reset.
  w.Create("Shovel", &object);
  engine::AnimTrack swing;
  swing.path = "Shovel";
  swing.property = AnimTrackProperty::Rotation;
  swing.keys = {{0, {0, 0, 0}}, {0.25f, {60, 0, 0}}, {0.5f, {0, 0, 0}}};
  animator.clips[2].tracks = {swing};
  // Replaces the stroke at time 0. Count only adds to an integer, whereas Stroke appends to a
  // vector and would itself allocate inside the measured frames.
  animator.clips[2].events = {Event(0.25f, "Count")};
  animator.clips[2].events[0].intParameter = 1;
  // The controller is already running, so the edited clip and the track's path to the new child
  // have to be bound again.
  animator.Rebind();
  auto frame = [&](int i) {
    // Digging switches every 40 frames and speed every 25, so their combinations vary. Frame 130
    // gives 130 / 40 = 3, digging, and 130 / 25 = 5, speed 0.8; frame 100 gives 2 and 4, neither.
    const bool digging = (i / 40) % 2 == 1;
    animator.SetBool("Dig", digging);
    animator.SetBool("Ground", !digging);
    animator.SetFloat("Speed", (i / 25) % 2 ? 0.8f : 0.0f);
    // Runs after the flags are set, so this frame plays with the defaults. At frame 360 Dig is set
    // to true and cleared again before the step; frame 361 sets it anew.
    if (i % 90 == 0) animator.ResetToInitial();
    Run(1.0f / 60, 1);
  };
  // The warm-up lets buffers grow and first-use work happen before the count is taken.
  for (int i = 0; i < 200; ++i) frame(i);  // every path once
  // The counter covers the whole test program, so nothing between the two readings may allocate,
  // the frame lambda included.
  const size_t before = AllocationsSoFar();
  for (int i = 200; i < 800; ++i) frame(i);
  EXPECT_EQ(AllocationsSoFar() - before, 0u);
  // Shows that strokes really fired; a controller that played nothing would pass the allocation
  // check too.
  EXPECT_GT(log.counter, 5);
}

TEST_F(LocomotionTest, UnknownParametersAreReportedOnceAndChangeNothing) {
  // Five writes but one expected log line: a game sets its flags every frame, and a wrong name
  // must not flood the log.
  for (int i = 0; i < 5; ++i) animator.SetBool("Jump", true);
  EXPECT_FALSE(animator.GetBool("Jump"));
  EXPECT_EQ(animator.GetFloat("Nothing"), 0.0f);
  int lines = 0;
  for (const auto& l : w.LogLines()) lines += l.find("Jump") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

TEST_F(AnimatorTest, ExitTimeWaitsForTheNormalisedTime) {
  animator.clips = {Clip("IdleClip", 1), Clip("Swing", 0.5f)};
  animator.states = {State("Idle", "IdleClip"), State("Swing", "Swing", /*loop=*/false)};
  // With no conditions the exit time alone decides. The clip does not loop, so this also needs the
  // time to run on after its end.
  animator.transitions = {Transition("Swing", "Idle", {}, /*exitTime=*/1)};
  w.Start();
  animator.Play("Swing", 0, 0);
  // 0.4 s of a 0.5 s clip is normalised 0.8, short of the exit time.
  Run(0.1f, 4);
  EXPECT_EQ(animator.CurrentState(), "Swing");
  Run(0.1f, 2);  // 0.6 s: normalised 1.2 at the end of the frame
  // Transitions are tested before a frame plays, so a time passed during one frame is acted on in
  // the next.
  Run(0.1f, 1);
  EXPECT_EQ(animator.CurrentState(), "Idle");
}

// --- Play and reset ---

class SpinTest : public AnimatorTest {
 protected:
  void SetUp() override {
    AnimClip spin = Clip("Spin", 1, {Event(0.25f, "Stroke")});
    engine::AnimTrack track;
    track.property = AnimTrackProperty::Rotation;
    // One turn over one second, so the yaw is the normalised time times 360. The key values are
    // blended as angles: as rotations, 0 and 360 degrees are the same and nothing would turn.
    track.keys = {{0, {0, 0, 0}}, {1, {0, 360, 0}}};
    spin.tracks = {track};
    animator.clips = {Clip("Rest", 1), spin};
    animator.states = {State("Rest", "Rest"), State("Coin360", "Spin")};
    animator.parameters = {Param("Fast", AnimParamKind::Bool)};
    w.Start();
  }
};

TEST_F(SpinTest, PlayStartsAStateAtANormalisedTime) {
  animator.Play("Coin360", 0, 0.5f);
  EXPECT_EQ(animator.CurrentState(), "Coin360");
  EXPECT_FLOAT_EQ(animator.NormalizedTime(), 0.5f);
  EXPECT_EQ(object.LocalRotation(), host::Quat::Euler(0, 180, 0));  // posed at once
  Run(0.1f, 4);  // to 0.9: the event at 0.25 lies behind the start
  EXPECT_EQ(log.Calls("Stroke"), 0);
  EXPECT_EQ(object.LocalRotation(), host::Quat::Euler(0, 324, 0));
  // Goes from 0.9 to 1.3, which crosses the event of the second pass at 1.25.
  Run(0.1f, 4);  // past 0.25 of the next turn
  EXPECT_EQ(log.Calls("Stroke"), 1);
}

TEST_F(SpinTest, PlayAtTheStartTimeOfAnEventFiresIt) {
  // The start time itself counts as not yet played, so the event fires in the first frame. The
  // later frames end near 0.36, well before its next turn at 1.25.
  animator.Play("Coin360", 0, 0.25f);
  Run(0.01f, 1);
  EXPECT_EQ(log.Calls("Stroke"), 1);
  Run(0.01f, 10);
  EXPECT_EQ(log.Calls("Stroke"), 1);
}

TEST_F(SpinTest, PlayClampsTheTimeAndRefusesWhatIsNotThere) {
  struct Case {
    float normalized;
    float expected;
  };
  // Valid times are from 0 up to but not including 1; a full 1, a negative value and NaN each
  // start the state at 0.
  for (const Case c : {Case{1.0f, 0.0f}, Case{-3.0f, 0.0f}, Case{NAN, 0.0f}, Case{0.75f, 0.75f}}) {
    animator.Play("Coin360", 0, c.normalized);
    EXPECT_FLOAT_EQ(animator.NormalizedTime(), c.expected) << c.normalized;
  }
  animator.Play("Coin360", -1, 0.5f);  // any layer
  EXPECT_FLOAT_EQ(animator.NormalizedTime(), 0.5f);
  // An unknown state and a layer that does not exist are both refused: state and time stay as the
  // call before left them, and each refusal logs one line, hence the 2 below.
  animator.Play("Nowhere", 0, 0.5f);
  animator.Play("Coin360", 7, 0.2f);
  EXPECT_EQ(animator.CurrentState(), "Coin360");
  EXPECT_FLOAT_EQ(animator.NormalizedTime(), 0.5f);
  int lines = 0;
  for (const auto& l : w.LogLines()) lines += l.find("Animator on Digger") != std::string::npos;
  EXPECT_EQ(lines, 2);
}

TEST_F(SpinTest, ResetToInitialReturnsToTheDefaultStateValuesAndPose) {
  animator.SetBool("Fast", true);
  animator.Play("Coin360", 0, 0.5f);
  // Plays from 0.5 to 0.8, past no stroke, so the counts further down start from zero.
  Run(0.1f, 3);
  animator.ResetToInitial();
  EXPECT_EQ(animator.CurrentState(), "Rest");
  EXPECT_FALSE(animator.GetBool("Fast"));
  EXPECT_EQ(animator.NormalizedTime(), 0.0f);
  // From the start: a state that is reset to replays its events from time 0.
  animator.defaultState = "Coin360";
  // The new default state takes effect through Rebind.
  animator.Rebind();
  Run(0.1f, 3);
  EXPECT_EQ(log.Calls("Stroke"), 1);
  animator.ResetToInitial();
  // Checked before another frame runs: the reset itself has to put the pose back.
  EXPECT_EQ(object.LocalRotation(), host::Quat::Identity());
  Run(0.1f, 3);
  EXPECT_EQ(log.Calls("Stroke"), 2);
}

// --- clips that pose objects ---

TEST_F(AnimatorTest, TracksPoseTheObjectAndItsChildrenByPath) {
  host::SceneObject& model = w.Create("Model", &object);
  host::SceneObject& arm = w.Create("Arm", &model);
  AnimClip clip = Clip("Wave", 2);
  engine::AnimTrack position, rotation, scale, self;
  position.path = "Model";
  position.keys = {{1, {0, 1, 0}}, {0, {0, 0, 0}}};  // out of order on purpose
  rotation.path = "Model/Arm";
  rotation.property = AnimTrackProperty::Rotation;
  // The keys cover only the middle of the clip, so the first value holds before 0.5 and the last
  // after 1.5. In between it is linear: 45 degrees at 1.0.
  rotation.keys = {{0.5f, {0, 0, 0}}, {1.5f, {90, 0, 0}}};
  scale.path = "Model/Arm";
  scale.property = AnimTrackProperty::Scale;
  scale.keys = {{0, {1, 1, 1}}, {2, {3, 1, 1}}};
  self.path = "";
  self.keys = {{0, {5, 0, 0}}};
  engine::AnimTrack missing;
  missing.path = "Model/Leg";
  // Names a child that does not exist. The track is reported once and skipped, while the other
  // tracks keep working.
  missing.keys = {{0, {1, 1, 1}}};
  clip.tracks = {position, rotation, scale, self, missing};
  animator.clips = {clip};
  animator.states = {State("Wave", "Wave", /*loop=*/false)};
  w.Start();

  struct Sample {
    float at;
    Vec3 model;
    float armPitch;
    float armScaleX;
  };
  // Times must ascend, because each step plays the difference to the one before. At 0.25 the scale
  // is 1 + 2 * 0.25 / 2 = 1.25; the sample at 3.0 lies past the clip's 2 s and expects the end
  // pose.
  const Sample samples[] = {{0.25f, {0, 0.25f, 0}, 0, 1.25f}, {1.0f, {0, 1, 0}, 45, 2}, {2.0f, {0, 1, 0}, 90, 3},
                            {3.0f, {0, 1, 0}, 90, 3}};
  float played = 0;
  for (const Sample& s : samples) {
    Run(s.at - played, 1);
    played = s.at;
    SCOPED_TRACE(s.at);
    EXPECT_EQ(model.LocalPosition(), s.model);
    EXPECT_EQ(arm.LocalRotation(), host::Quat::Euler(s.armPitch, 0, 0));
    EXPECT_NEAR(arm.LocalScale().x, s.armScaleX, 1e-5f);
    EXPECT_EQ(object.LocalPosition(), Vec3(5, 0, 0));
  }
  int lines = 0;
  for (const auto& l : w.LogLines()) lines += l.find("Model/Leg") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

TEST_F(AnimatorTest, AKeyWithoutAFiniteTimeIsPutAtTheStart) {
  AnimClip clip = Clip("Bad", 1);
  engine::AnimTrack t;
  // The track sets no property and moves the position. At 0.75 the neighbours are the keys at 0.5
  // and 1, giving 1.5 + 0.5 * 0.5 = 1.75; the two keys without a finite time go to the start and
  // must not disturb that. They share one log line.
  t.keys = {{1, {2, 0, 0}}, {NAN, {1, 0, 0}}, {INFINITY, {9, 9, 9}}, {0.5f, {1.5f, 0, 0}}};
  clip.tracks = {t};
  animator.clips = {clip};
  animator.states = {State("Bad", "Bad", /*loop=*/false)};
  w.Start();
  Run(0.75f, 1);
  EXPECT_EQ(object.LocalPosition(), Vec3(1.75f, 0, 0));
  int lines = 0;
  for (const auto& l : w.LogLines()) lines += l.find("finite time") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

TEST_F(AnimatorTest, AHigherLayerWinsOnATargetBothKey) {
  AnimClip low = Clip("Low", 1), high = Clip("High", 1);
  engine::AnimTrack t;
  t.keys = {{0, {1, 0, 0}}};
  low.tracks = {t};
  // The lists hold copies, so the same track object can be refilled for the second clip. Both
  // clips now key the position of the same object.
  t.keys = {{0, {2, 0, 0}}};
  high.tracks = {t};
  animator.clips = {low, high};
  animator.states = {State("Low", "Low"), State("High", "High", true, 1)};
  w.Start();
  Run(0.1f, 1);
  EXPECT_EQ(animator.LayerCount(), 2);
  EXPECT_EQ(animator.CurrentState(1), "High");
  EXPECT_EQ(object.LocalPosition(), Vec3(2, 0, 0));
  // A layer out of range yields an empty name instead of failing.
  EXPECT_EQ(animator.CurrentState(5), "");
}

TEST_F(AnimatorTest, AHiddenObjectOrDisabledControllerStandsStill) {
  animator.clips = {Clip("Dig", 0.5f, {Event(0.25f, "Stroke")})};
  animator.states = {State("Dig", "Dig")};
  w.Start();
  Run(0.1f, 2);
  animator.SetEnabled(false);
  // One second would cross the stroke at 0.25 had the time moved on from 0.2. The hidden stretch
  // below repeats this for the object's active flag.
  Run(0.1f, 10);
  EXPECT_EQ(log.Calls("Stroke"), 0);
  animator.SetEnabled(true);
  object.SetActive(false);
  Run(0.1f, 10);
  EXPECT_EQ(log.Calls("Stroke"), 0);
  object.SetActive(true);
  Run(0.1f, 1);  // carries on from 0.2
  EXPECT_EQ(log.Calls("Stroke"), 1);
}

// --- events that call operations ---

TEST_F(AnimatorTest, EventsCallTheNamedOperationOnEnabledComponentsOfTheObject) {
  OtherLog& other = w.Add<OtherLog>(object);
  host::SceneObject& child = w.Create("Child", &object);
  EventLog& childLog = w.Add<EventLog>(child);
  // The events lie 0.1 apart so that each step below isolates a part of them: the steps end at
  // 0.15, 0.25, 0.35 and 0.85.
  AnimClip clip = Clip("Dig", 1, {Event(0.1f, "Stroke"), Event(0.2f, "Stroke", "OtherLog"), Event(0.3f, "TakeFloat"),
                                  Event(0.4f, "Count"), Event(0.5f, "Mark"), Event(0.6f, "TwoArguments")});
  clip.events[2].floatParameter = 2.5f;
  clip.events[3].intParameter = 7;
  clip.events[4].stringParameter = "hello";
  animator.clips = {clip};
  animator.states = {State("Dig", "Dig", /*loop=*/false)};
  w.Start();
  Run(0.15f, 1);
  EXPECT_EQ(log.Calls("Stroke"), 1);  // every receiver without a type named
  EXPECT_EQ(other.strokes, 1);
  Run(0.1f, 1);
  EXPECT_EQ(log.Calls("Stroke"), 1);  // only the named type
  EXPECT_EQ(other.strokes, 2);
  log.SetEnabled(false);
  Run(0.1f, 1);
  EXPECT_TRUE(log.floats.empty());  // a switched-off component is not called
  log.SetEnabled(true);
  // Crosses the last three events. The one at 0.3 fell due while the log was off and is lost, not
  // delivered late.
  Run(0.5f, 1);
  EXPECT_EQ(log.counter, 7);
  EXPECT_EQ(log.Calls("hello"), 1);
  EXPECT_EQ(log.Calls("TwoArguments"), 0);  // an operation an event cannot call
  EXPECT_TRUE(childLog.calls.empty());       // only the controller's own object
}

TEST_F(AnimatorTest, AnEventWithoutReceiverIsReportedOnce) {
  animator.clips = {Clip("Dig", 0.1f, {Event(0.05f, "Nobody")})};
  animator.states = {State("Dig", "Dig")};
  w.Start();
  // Each frame plays one whole pass, so the event finds no receiver about twenty times, yet only
  // one line is expected.
  Run(0.1f, 20);
  int lines = 0;
  for (const auto& l : w.LogLines()) lines += l.find("Nobody") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

TEST_F(AnimatorTest, AnEventThatDestroysOrHidesTheObjectEndsThePlayback) {
  animator.clips = {Clip("Go", 1, {Event(0.1f, "Stroke"), Event(0.2f, "Vanish"), Event(0.3f, "Stroke")})};
  animator.states = {State("Go", "Go")};
  host::SceneObject& other = w.Create("Other");
  EventLog& otherLog = w.Add<EventLog>(other);
  Animator& second = w.Add<Animator>(other);
  second.clips = {Clip("Hide", 1, {Event(0.1f, "Hide"), Event(0.2f, "Stroke")})};
  second.states = {State("Hide", "Hide")};
  w.Start();
  // One frame spans all the events of both clips, so whatever follows Vanish or Hide would run in
  // the very same playback loop unless that loop stops.
  Run(1.0f, 1);  // both in one frame: no crash, nothing after the call
  EXPECT_EQ(otherLog.calls, (std::vector<std::string>{"Hide"}));
  // The digger is gone, so the fixture's object, log and animator must not be used from here on.
  EXPECT_EQ(w.scene().Find("Digger"), nullptr);
  // The hidden object stays in the scene with its controller, and further frames must not resume
  // it.
  Run(1.0f, 3);
  EXPECT_EQ(otherLog.calls.size(), 1u);
}

TEST_F(AnimatorTest, AnEventMayChangeWhatThePlaybackPlays) {
  // A receiver that starts another state from inside an event: the rest of the frame's
  // playback of the old state is dropped and the new state starts from its beginning.
  animator.clips = {Clip("A", 1, {Event(0.1f, "PlayB"), Event(0.2f, "Stroke")}), Clip("B", 1, {Event(0, "AtStart")})};
  animator.states = {State("A", "A"), State("B", "B")};
  w.Start();
  // PlayB fires at 0.1. Had the remaining 0.4 s of state A still been played, the stroke at 0.2
  // would have been logged.
  Run(0.5f, 1);
  EXPECT_EQ(animator.CurrentState(), "B");
  EXPECT_EQ(log.Calls("Stroke"), 0);
  Run(0.1f, 1);
  EXPECT_EQ(log.Calls("AtStart"), 1);
  EXPECT_EQ(log.Calls("Stroke"), 0);
}

// --- the scene file and the digger's stroke ---

constexpr const char* kDiggerScene = R"({"objects": [
  {"name": "Digger", "components": [
     {"type": "Dig", "enabled": false, "_digDelay": 0.5}],
   "children": [
     {"name": "Model", "components": [
        {"type": "CallDig", "_dig": "Digger"},
        {"type": "Animator",
         "parameters": [
           {"name": "Dig", "kind": "Bool", "defaultBool": false},
           {"name": "Ground", "kind": "Bool", "defaultBool": true},
           {"name": "Speed", "kind": "Float", "defaultFloat": 0}],
         "clips": [
           {"name": "IdleClip", "length": 1},
           {"name": "DigClip", "length": 0.6,
            "tracks": [{"path": "Shovel", "property": "Rotation",
                        "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 0.3, "value": [60, 0, 0]},
                                 {"time": 0.6, "value": [0, 0, 0]}]}],
            "events": [{"time": 0.3, "method": "SingleDig", "component": "CallDig"}]}],
         "states": [
           {"name": "Idle", "clip": "IdleClip"},
           {"name": "Dig", "clip": "DigClip", "loop": true, "speed": 1}],
         "transitions": [
           {"from": "any", "to": "Dig", "conditions": [{"parameter": "Dig", "mode": "True"}]},
           {"from": "Dig", "to": "Idle", "conditions": [{"parameter": "Ground", "mode": "True"}]}],
         "defaultState": "Idle",
         "layers": [{"name": "Base"}]}],
      "children": [{"name": "Shovel"}]}]}]})";

// Follows the whole chain from scene text to game code: the controller on Model fires the event,
// CallDig on the same object receives it, and its _dig reference leads to the Dig component on the
// parent, whose timers show the result.
TEST(AnimatorSceneFile, TheDiggersStrokeEventCallsCallDigSingleDig) {
  TestWorld w;
  LoadJson(w, kDiggerScene);
  w.Start();
  host::SceneObject* model = w.scene().Find("Digger/Model");
  ASSERT_NE(model, nullptr);
  auto* animator = model->GetComponent<host::Animator>();
  ASSERT_NE(animator, nullptr);
  host::Component* dig = nullptr;
  // Finds the component by its registered type name, so the test does not need its class.
  for (host::Component* c : w.scene().Find("Digger")->Components())
    if (c->TypeName() == "Dig") dig = c;
  ASSERT_NE(dig, nullptr);
  // These references point at the live fields, so each check after a step reads the current value.
  float& endTimer = w.Field<float>(*dig, "_digEndTimer");
  float& digTimer = w.Field<float>(*dig, "_digTimer");

  w.Step(1.0f / 60, 30);
  EXPECT_EQ(animator->CurrentState(), "Idle");
  EXPECT_EQ(endTimer, 0.0f);

  animator->SetBool("Dig", true);
  // The way back to Idle in this scene depends on Ground alone, so leaving it true would end the
  // dig state again.
  animator->SetBool("Ground", false);
  // Ten frames are about 0.17 s: the shovel is on its way, but the stroke is still ahead. The next
  // ten reach 0.33 s and pass it.
  w.Step(1.0f / 60, 10);
  EXPECT_EQ(animator->CurrentState(), "Dig");
  EXPECT_EQ(endTimer, 0.0f);  // the stroke is at 0.3 s
  EXPECT_NE(w.scene().Find("Digger/Model/Shovel")->LocalRotation(), host::Quat::Identity());
  w.Step(1.0f / 60, 10);
  EXPECT_FLOAT_EQ(endTimer, 0.6f);  // Dig.SingleDig ran: hold and cooldown restarted
  // Equals the scene's _digDelay. The Dig component is switched off in the scene, and the exact
  // values rely on its timers not counting down in the frames after the stroke.
  EXPECT_FLOAT_EQ(digTimer, 0.5f);

  animator->SetBool("Dig", false);
  animator->SetBool("Ground", true);
  w.Step(1.0f / 60, 1);
  EXPECT_EQ(animator->CurrentState(), "Idle");
}

TEST(AnimatorSceneFile, AFaultyReferenceInTheContentIsReportedAndLeftOut) {
  TestWorld w;
  LoadJson(w, R"({"objects": [{"name": "Coin", "components": [
    {"type": "Animator",
     "parameters": [{"name": "On", "kind": "Bool"}],
     "clips": [{"name": "Spin", "length": 1}],
     "states": [{"name": "Coin360", "clip": "Spinn"}, {"name": "Rest", "clip": "Spin", "layer": 99}],
     "transitions": [{"from": "Nowhere", "to": "Coin360"},
                     {"from": "any", "to": "Coin360", "conditions": [{"parameter": "On", "mode": "Greater"}]},
                     {"from": "any", "to": "Coin360", "conditions": [{"parameter": "Off", "mode": "True"}]}],
     "defaultState": "Missing"}]}]})");
  w.Start();
  w.Step(1.0f / 60, 5);
  auto* animator = w.scene().Find("Coin")->GetComponent<host::Animator>();
  // The named default state does not exist, so the layer falls back to its first state, which
  // stays current even though its clip was not found.
  EXPECT_EQ(animator->CurrentState(), "Coin360");  // the first state of the layer
  // One distinctive text per fault. The parameter names are searched with their quotes, since the
  // bare words could turn up in other messages. Each must appear in exactly one line, even after
  // five frames.
  const char* faults[] = {"Spinn", "layer 99", "Nowhere", "\"On\"", "\"Off\"", "Missing"};
  for (const char* f : faults) {
    int lines = 0;
    for (const auto& l : w.LogLines()) lines += l.find(f) != std::string::npos;
    EXPECT_EQ(lines, 1) << f;
  }
}

}  // namespace
}  // namespace animtest
