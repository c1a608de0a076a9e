#pragma once
// The engine host: one scene at a time, its subsystems, time, input, random numbers, the
// store and the analytics sink, and the frame loop in its fixed order:
//   1 input; 2 OnFirstFrame; 3 physics steps (OnPhysicsStep, subsystem steps, zone events;
//   at most a quarter of a second's worth per frame, the rest dropped; a frame too short for
//   a step still brings the zones up to date); 4 OnFrame;
//   5 animation; 6 removal of due objects; 7 render (front end).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/scene.h"
#include "host/host.h"

namespace engine {

class Scene;

// A part of the engine with per-scene state (physics world, navigation, animation, UI).
class Subsystem : public SceneObserver {
 public:
  // Called after a scene is built and before it starts, and before it is torn down.
  // The Engine adds the subsystem as the scene's observer just before Attach, and removes it
  // just after Detach; Attach takes in the components the scene already holds with
  // Scene::ForEachComponent (which shares one walk of the scene among the subsystems).
  virtual void Attach(Scene& /*scene*/) {}
  virtual void Detach(Scene& /*scene*/) {}
  // One fixed physics step of `step` seconds, after the components' OnPhysicsStep.
  virtual void PhysicsStep(Scene& /*scene*/, float /*step*/) {}
  // A frame whose time went on but covered no physics step (frames shorter than a step):
  // zones are brought up to date all the same, so what left or entered a zone in the last
  // frame hears of it before this frame's hooks, as it would in a frame with a step.
  virtual void ZonesWithoutStep(Scene& /*scene*/) {}
  // Stage 5 of the frame, with the scaled delta time.
  virtual void AfterFrameHooks(Scene& /*scene*/, float /*dt*/) {}
};

// Subsystems that every Engine gets at construction, in ascending order (physics 10,
// navigation 20, animation 30, UI 40, render model 50). Each subsystem's .cpp registers
// itself with ENGINE_REGISTER_SUBSYSTEM, so adding one needs no shared edit.
using SubsystemFactory = std::unique_ptr<Subsystem> (*)();
bool RegisterStandardSubsystem(int order, const char* name, SubsystemFactory factory);

#define ENGINE_REGISTER_SUBSYSTEM(order, T)                                                     \
  [[maybe_unused]] static const bool engine_registered_subsystem_##T =                          \
      ::engine::RegisterStandardSubsystem(order, #T, []() -> std::unique_ptr<::engine::Subsystem> { \
        return std::make_unique<T>();                                                           \
      });

// Input as the front end reports it between frames.
struct InputState {
  bool pointerDown = false;     // current state of the primary pointer
  bool wentDown = false;        // pressed since the last frame
  bool wentUp = false;          // released since the last frame
  host::Vec3 pointerPosition;   // screen pixels, y up
  std::map<std::string, float, std::less<>> axes;
  int screenWidth = 1280;
  int screenHeight = 720;

  // Screen controls (UI buttons) see a press before the game does. A press that starts on an
  // active control is taken by it: the game's pointer sees no press, hold or release for it,
  // so tapping a button does not also steer. The UI subsystem installs the taker.
  class PressTaker {
   public:
    virtual ~PressTaker() = default;
    virtual bool TakePress(host::Vec3 at) = 0;    // true when a control takes this press
    virtual void ReleaseTaken(host::Vec3 at) = 0;  // the taken press ended here
  };
  PressTaker* pressTaker = nullptr;
  bool pressTaken = false;  // the current press belongs to a screen control

  // Told of every pointer call as it is made, before a screen control can take it (a
  // session recorder); none by default.
  enum class PointerCall { Press, Move, Release };
  class PointerListener {
   public:
    virtual ~PointerListener() = default;
    virtual void OnPointerCall(PointerCall call, host::Vec3 at) = 0;
  };
  PointerListener* pointerListener = nullptr;

  void PressPointer(host::Vec3 at) {
    if (pointerListener) pointerListener->OnPointerCall(PointerCall::Press, at);
    pointerPosition = at;
    if (pressTaker && !pointerDown && pressTaker->TakePress(at)) {
      pressTaken = true;
      return;
    }
    pointerDown = true;
    wentDown = true;
  }
  void MovePointer(host::Vec3 to) {
    if (pointerListener) pointerListener->OnPointerCall(PointerCall::Move, to);
    pointerPosition = to;
  }
  // Sets a named axis; a name already there is updated in place, so setting the same axes
  // every frame allocates nothing.
  void SetAxis(std::string_view name, float value) {
    auto it = axes.find(name);
    if (it == axes.end()) axes.emplace(std::string(name), value);
    else it->second = value;
  }
  void ReleasePointer(host::Vec3 at) {
    if (pointerListener) pointerListener->OnPointerCall(PointerCall::Release, at);
    pointerPosition = at;
    if (pressTaken) {
      pressTaken = false;
      if (pressTaker) pressTaker->ReleaseTaken(at);
      return;
    }
    pointerDown = false;
    wentUp = true;
  }
};

// Builds a fresh scene for the scene list (from a file, embedded text or code).
using SceneFactory = std::function<std::unique_ptr<Scene>()>;

class Engine {
 public:
  // With standardSubsystems every registered standard subsystem is added, in order.
  explicit Engine(bool standardSubsystems = true);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine the host services talk to (the last one constructed and not yet destroyed).
  static Engine& Current();
  static bool HasCurrent();

  void AddSubsystem(std::unique_ptr<Subsystem> subsystem);
  template <class T>
  T* Find() const {
    for (const auto& s : subsystems_)
      if (auto* t = dynamic_cast<T*>(s.get())) return t;
    return nullptr;
  }

  // Scene list: LoadScene builds scene `index`, attaches the subsystems and starts it.
  int AddSceneSource(SceneFactory factory);
  void LoadScene(int index);
  // Takes an already built scene (tests); it becomes scene index -1 and cannot be reloaded.
  // Asked during a frame, the switch happens at the end of that frame.
  void SetScene(std::unique_ptr<Scene> scene);
  Scene& CurrentScene();
  int CurrentSceneIndex() const { return currentIndex_; }
  // A reload asked for during a frame happens at the end of that frame.
  void RequestReload() { reloadRequested_ = true; }
  // Loads scene `index` now, or at the end of the frame when asked during one. An index
  // outside the scene list is refused with a line on stderr.
  void RequestLoad(int index);

  // One frame of the given real duration in seconds.
  void Frame(float unscaledDelta);

  InputState& Input() { return input_; }
  const InputState& FrameInput() const { return frameInput_; }  // what this frame sees

  // Time.
  float Delta() const { return delta_; }
  float UnscaledDelta() const { return unscaledDelta_; }
  float TimeScale() const { return timeScale_; }
  void SetTimeScale(float s) { timeScale_ = s; }
  double Now() const { return now_; }
  uint64_t FrameCount() const { return frameCount_; }
  int TargetFrameRate() const { return targetFrameRate_; }
  void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }
  static constexpr float kFixedStep = 0.02f;

  // Persisted store and analytics; an in-memory store and a sink that drops notices unless set.
  void SetStore(std::unique_ptr<host::KeyValueStore> store);
  host::KeyValueStore& Store();
  void SetAnalytics(std::unique_ptr<host::AnalyticsSink> sink);
  host::AnalyticsSink& Analytics();

  // Diagnostic log lines go here (stderr unless replaced).
  void SetLogSink(std::function<void(std::string_view)> sink) { logSink_ = std::move(sink); }
  void WriteLog(std::string_view line);

 private:
  std::vector<std::unique_ptr<Subsystem>> subsystems_;
  std::vector<SceneFactory> sources_;
  std::unique_ptr<Scene> scene_;
  int currentIndex_ = -1;
  bool reloadRequested_ = false;
  InputState input_;
  InputState frameInput_;
  float delta_ = 0, unscaledDelta_ = 0, timeScale_ = 1;
  double now_ = 0;
  float physicsAccumulator_ = 0;
  uint64_t frameCount_ = 0;
  int targetFrameRate_ = -1;
  std::unique_ptr<host::KeyValueStore> store_;
  std::unique_ptr<host::AnalyticsSink> analytics_;
  std::function<void(std::string_view)> logSink_;
  Engine* previous_ = nullptr;
  bool inFrame_ = false;
  int pendingLoad_ = -1;
  std::unique_ptr<Scene> pendingScene_;
  bool hasPendingScene_ = false;
  void AttachScene();
  void UnloadScene();
  void LatchInput();
};

}  // namespace engine
