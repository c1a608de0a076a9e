#pragma once
// Components used by the core tests: a probe that records every hook it receives and can run
// an action from any hook, and a component with a field of every kind the registry knows.
#include <functional>
#include <string>
#include <vector>

#include "host/host.h"

namespace coretest {

// Every hook of every probe, in the order the engine called them: "label.Hook".
std::vector<std::string>& Events();
// Only the events of one hook, as the probes' labels: Of("FirstFrame") == {"a", "b"}.
std::vector<std::string> Of(const std::string& hook);

class CoreProbe : public host::Component {
 public:
  std::string label;
  int frames = 0;
  // Actions run inside the hooks (after the event is recorded); not copied by Instantiate.
  std::function<void(CoreProbe&)> onCreate, onFirstFrame, onFrame, onPhysics, onDeactivate, onZone;

  void OnCreate() override { Run("Create", onCreate); }
  void OnFirstFrame() override { Run("FirstFrame", onFirstFrame); }
  void OnFrame() override {
    ++frames;
    Run("Frame", onFrame);
  }
  void OnPhysicsStep() override { Run("Physics", onPhysics); }
  void OnZoneEnter(host::Collider&) override { Run("ZoneEnter", onZone); }
  void OnZoneExit(host::Collider&) override { Events().push_back(label + ".ZoneExit"); }
  void OnDeactivate() override { Run("Deactivate", onDeactivate); }

  // A public operation and a property, for the registry.
  void Bump(int by) { frames += by; }
  int Frames() const { return frames; }

  static void Reflect(host::TypeBuilder<CoreProbe>& t);

 private:
  void Run(const char* hook, const std::function<void(CoreProbe&)>& action) {
    Events().push_back(label + "." + hook);
    if (action) action(*this);
  }
};

// Only OnFrame: never queued for anything else.
class CoreFrameCounter : public host::Component {
 public:
  int frames = 0;
  void OnFrame() override { ++frames; }
  static void Reflect(host::TypeBuilder<CoreFrameCounter>& t);
};

enum class Mood { Calm = 0, Busy = 3, Angry = 7 };

struct Link {
  std::string name;
  host::Ref<host::SceneObject> target;
  host::Ref<CoreProbe> probe;
  std::vector<float> weights;
  static void Reflect(host::TypeBuilder<Link>& t);
};

class CoreAllKinds : public host::Component {
 public:
  bool flag = false;
  int count = 0;
  float ratio = 0;
  std::string text;
  host::Vec2 size;
  host::Vec3 offset;
  host::Vec4 plane;
  host::Color tint;
  host::Quat turn;
  Mood mood = Mood::Calm;
  host::AssetRef picture;
  host::Ref<host::SceneObject> object;
  host::Ref<CoreProbe> probe;
  std::vector<int> numbers;
  std::vector<host::Ref<host::SceneObject>> objects;
  Link link;
  std::vector<Link> links;

  static void Reflect(host::TypeBuilder<CoreAllKinds>& t);
};

}  // namespace coretest

template <>
struct host::EnumNames<coretest::Mood> {
  static std::vector<std::pair<std::string, int>> Get() { return {{"Calm", 0}, {"Busy", 3}, {"Angry", 7}}; }
};
