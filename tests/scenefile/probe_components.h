/*
 * Gives the loader tests plain types to fill from scene text and inspect afterwards. LoaderProbe
 * gathers the field kinds, the two markers are component types that references can tell apart, and
 * LoaderHookProbe records which lifecycle hooks ran. Members are public so that tests can read
 * them directly, and each Reflect is defined in the source file beside the registrations.
 */
#pragma once
// Components with one field of every kind the scene files know, for loader tests.
#include <string>
#include <vector>

#include "host/host.h"

namespace scenetest {
// The gap between 0 and 3 makes a value differ from its position in the list: Angry is second but
// has the value 3.
enum class Mood { Calm = 0, Angry = 3 };
}

// A specialization must be declared in a namespace that encloses host, so scenetest is closed
// around it, and it must come before the first use that needs it.
template <>
struct host::EnumNames<scenetest::Mood> {
  // Kept in step with Mood by hand; the compiler does not notice an enumerator missing here.
  static std::vector<std::pair<std::string, int>> Get() { return {{"Calm", 0}, {"Angry", 3}}; }
};

namespace scenetest {

class LoaderMarker : public host::Component {
 public:
  int _value = 0;
  static void Reflect(host::TypeBuilder<LoaderMarker>& t);
};

class LoaderOtherMarker : public host::Component {
 public:
  int _value = 0;
  static void Reflect(host::TypeBuilder<LoaderOtherMarker>& t);
};

// Used both as a single field and as a list element, and itself holds a reference and a list, so
// nested values are covered at two depths.
struct ProbeSide {
  host::Ref<host::SceneObject> Neighbor;
  bool Open = false;
  float Weight = 0;
  std::vector<int> Marks;
  static void Reflect(host::TypeBuilder<ProbeSide>& t);
};

class LoaderProbe : public host::Component {
 public:
  bool _flag = false;
  int _count = 7;  // a code default the loader keeps unless the file sets it
  float _speed = 0;
  std::string _label;
  host::Vec2 _size;
  host::Vec3 _offset;
  host::Vec4 _v4;
  host::Color _tint;
  host::Quat _turn;
  Mood _mood = Mood::Calm;
  host::Ref<host::SceneObject> _target;
  host::Ref<LoaderMarker> _marker;
  host::Ref<host::Component> _anyComponent;
  host::AssetRef _picture;
  std::vector<int> _numbers;
  std::vector<host::Ref<host::SceneObject>> _objects;
  std::vector<host::Ref<LoaderMarker>> _markers;
  std::vector<ProbeSide> _sides;
  ProbeSide _side;

  void Bump(int by) { _count += by; }
  void Rename(std::string label, host::Vec3 offset) {
    _label = std::move(label);
    _offset = offset;
  }
  // Computed on each read from _count, so it has no storage of its own; with the default of 7 it
  // gives 14.
  int Doubled() const { return _count * 2; }
  static void Reflect(host::TypeBuilder<LoaderProbe>& t);
};

// Counts its hooks in registered fields.
class LoaderHookProbe : public host::Component {
 public:
  int _created = 0;
  int _firstFrames = 0;
  void OnCreate() override { ++_created; }
  void OnFirstFrame() override { ++_firstFrames; }
  static void Reflect(host::TypeBuilder<LoaderHookProbe>& t);
};

}  // namespace scenetest
