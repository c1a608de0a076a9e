#pragma once
// Host services that game code reaches as plain functions: frame time, random numbers,
// the diagnostic log, pointer and axis input, making and destroying objects, scene search
// and reload. The engine implements them; game code includes only this header.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/math.h"
#include "host/reflect.h"
#include "host/scene_object.h"

namespace host {

namespace time {
float Delta();          // scaled duration of this frame, seconds; the physics step inside OnPhysicsStep
float UnscaledDelta();  // real duration of the last frame, seconds
float Scale();
void SetScale(float scale);
float FixedDelta();     // the physics step, 0.02 s
double Now();           // scaled time since the scene started
int TargetFrameRate();
void SetTargetFrameRate(int framesPerSecond);
uint64_t FrameCount();
}  // namespace time

// Uniform random numbers from one seedable generator of our own, so a seed gives the same
// numbers on every platform.
namespace random {
void Seed(uint64_t seed);
float Value();                   // [0, 1], both bounds included
float Range(float lo, float hi); // both bounds included
int Range(int lo, int hi);       // lo included, hi excluded; lo when hi <= lo
Vec3 InsideUnitSphere();         // uniform over the ball's volume
}  // namespace random

namespace log {
// One diagnostic line; never shown to the player.
void Write(std::string_view line);
}  // namespace log

// The host's default texts: a 32-bit float in its shortest round-trip decimal form, an
// integer in plain decimal digits, and a component's object as "Name (Kind)".
std::string FormatFloat(float value);
std::string FormatInt(int32_t value);
std::string Describe(const Component& component);

namespace input {
bool PointerWentDown();  // primary pointer pressed this frame
bool PointerHeld();      // primary pointer down this frame
bool PointerWentUp();    // primary pointer released this frame
Vec3 PointerPosition();  // screen pixels, x right, y up, z = 0
float Axis(std::string_view name);  // "Horizontal", "Vertical"
int ScreenWidth();
int ScreenHeight();
}  // namespace input

namespace scene {
// A copy of a template (or of any object) at a world position and rotation, at the top of
// the scene or under a parent. Its components get OnCreate at once and OnFirstFrame in the
// next frame. The copy's id is derived from its maker (by default the object whose hook is
// running), the original and the copy's place among that maker's copies of it, so a copy
// kept in the store by id (a placed island) is found again on the next launch.
SceneObject* Instantiate(const SceneObject& original, Vec3 position, Quat rotation, SceneObject* parent = nullptr,
                         const SceneObject* maker = nullptr);
// Removes the object and its subtree at the end of this frame, or after a delay in seconds.
void Destroy(SceneObject& object, float delaySeconds = 0.0f);
// Removes the object and its subtree within the call.
void DestroyImmediate(SceneObject& object);
// The first component of the given type on an object active in the scene, in scene order.
Component* FindFirstActive(bool (*accepts)(const Component*));
// Reloads the scene that is currently loaded.
void ReloadCurrent();
int CurrentIndex();
void Load(int index);
}  // namespace scene

template <class T>
T* FindFirstActive() {
  return dynamic_cast<T*>(
      scene::FindFirstActive([](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; }));
}

// The class-wide cached reference behind the game's Instance properties: refilled by a scene
// search whenever it is empty or its object has been destroyed.
template <class T>
class SingletonCache {
 public:
  T* Get() {
    if (!cache_.Alive()) cache_ = Ref<T>(FindFirstActive<T>());
    return cache_.Get();
  }

 private:
  Ref<T> cache_;
};

}  // namespace host
