// host/ services as plain functions, answered by the current engine.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "engine/core/access.h"
#include "engine/core/engine.h"
#include "engine/core/float_text.h"
#include "engine/core/memory_store.h"
#include "engine/core/random.h"
#include "engine/core/recording_analytics.h"
#include "host/services.h"

namespace host {

using engine::Engine;

namespace time {
// With no current engine the clock stands still: the deltas, Now and FrameCount give 0, while
// Scale gives 1, so that code multiplying by it is unaffected.
float Delta() { return Engine::HasCurrent() ? Engine::Current().Delta() : 0.0f; }
float UnscaledDelta() { return Engine::HasCurrent() ? Engine::Current().UnscaledDelta() : 0.0f; }
float Scale() { return Engine::HasCurrent() ? Engine::Current().TimeScale() : 1.0f; }
void SetScale(float scale) {
  // Time cannot run backwards; a NaN scale would poison every timer.
  if (!std::isfinite(scale) || scale < 0) scale = 0;
  if (Engine::HasCurrent()) Engine::Current().SetTimeScale(scale);
}
float FixedDelta() { return Engine::kFixedStep; }
double Now() { return Engine::HasCurrent() ? Engine::Current().Now() : 0.0; }
int TargetFrameRate() { return Engine::HasCurrent() ? Engine::Current().TargetFrameRate() : -1; }
void SetTargetFrameRate(int framesPerSecond) {
  if (Engine::HasCurrent()) Engine::Current().SetTargetFrameRate(framesPerSecond);
}
uint64_t FrameCount() { return Engine::HasCurrent() ? Engine::Current().FrameCount() : 0; }
}  // namespace time

namespace random {
void Seed(uint64_t seed) { engine::GlobalRandom().Seed(seed); }
float Value() { return engine::GlobalRandom().Value(); }
float Range(float lo, float hi) { return engine::GlobalRandom().Range(lo, hi); }
// The argument types choose the overload: Range(0, 3) draws an int here, Range(0.0f, 3.0f) a float
// above, and a mix of int and float is ambiguous and does not compile.
int Range(int lo, int hi) { return engine::GlobalRandom().Range(lo, hi); }
Vec3 InsideUnitSphere() { return engine::GlobalRandom().InsideUnitSphere(); }
}  // namespace random

namespace log {
void Write(std::string_view line) {
  // A string_view need not end in a zero byte, so the fallback to stderr passes its length as the
  // precision instead of printing data() alone.
  if (Engine::HasCurrent()) Engine::Current().WriteLog(line);
  else std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}
}  // namespace log

std::string FormatFloat(float value) { return engine::ShortestFloat(value); }

std::string FormatInt(int32_t value) {
  char buf[16];
  // The longest value, -2147483648, takes 11 characters, so to_chars cannot run out of room and
  // its error code needs no check. It writes no ending zero; r.ptr marks the end.
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string Describe(const Component& component) {
  const SceneObject* o = EngineAccess::Object(component);
  // A component without an object still gets a text: an empty name followed by the type in
  // brackets.
  std::string out = o ? o->Name() : std::string();
  out += " (";
  out += component.TypeName();
  out += ")";
  return out;
}

namespace input {
namespace {
// Null when no engine is current, which each reader below turns into a resting value. It is asked
// for anew on each call, so a reader follows a change of the current engine.
const engine::InputState* Frame() { return Engine::HasCurrent() ? &Engine::Current().FrameInput() : nullptr; }
}  // namespace
bool PointerWentDown() { return Frame() && Frame()->wentDown; }
// Held in the frame of the press too, even when the pointer came up again before it.
bool PointerHeld() { return Frame() && (Frame()->pointerDown || Frame()->wentDown); }
bool PointerWentUp() { return Frame() && Frame()->wentUp; }
Vec3 PointerPosition() { return Frame() ? Frame()->pointerPosition : Vec3{}; }
float Axis(std::string_view name) {
  const engine::InputState* in = Frame();
  if (!in) return 0;
  // An unknown axis is no error: it reads as 0, like one at rest.
  auto it = in->axes.find(name);
  return it == in->axes.end() ? 0.0f : it->second;
}
int ScreenWidth() { return Frame() ? Frame()->screenWidth : 1280; }
int ScreenHeight() { return Frame() ? Frame()->screenHeight : 720; }
}  // namespace input

namespace scene {
SceneObject* Instantiate(const SceneObject& original, Vec3 position, Quat rotation, SceneObject* parent,
                         const SceneObject* maker) {
  // Needs a current engine, as do ReloadCurrent and Load: there is no neutral answer to fall back
  // on.
  return Engine::Current().CurrentScene().InstantiateWithinLimits(original, position, rotation, parent, maker);
}

void Destroy(SceneObject& object, float delaySeconds) {
  engine::Scene* s = EngineAccess::SceneOf(object);
  if (!s) return;
  if (!std::isfinite(delaySeconds) || delaySeconds < 0) delaySeconds = 0;
  const double now = Engine::HasCurrent() ? Engine::Current().Now() : 0.0;
  // The scene takes a moment on the engine's clock, not a delay: 2 seconds asked for at 12.5
  // become 14.5. The sum is a double, so a short delay is not rounded away when the clock has run
  // long.
  s->Destroy(object, now + delaySeconds);
}

void DestroyImmediate(SceneObject& object) {
  if (engine::Scene* s = EngineAccess::SceneOf(object)) s->DestroyImmediate(object);
}

Component* FindFirstActive(bool (*accepts)(const Component*)) {
  if (!Engine::HasCurrent()) return nullptr;
  return Engine::Current().CurrentScene().FindFirstActive(accepts);
}

void ReloadCurrent() { Engine::Current().RequestReload(); }
// -1 tells "no engine" apart from scene 0.
int CurrentIndex() { return Engine::HasCurrent() ? Engine::Current().CurrentSceneIndex() : -1; }
void Load(int index) { Engine::Current().RequestLoad(index); }
}  // namespace scene

KeyValueStore& Store() {
  if (Engine::HasCurrent()) return Engine::Current().Store();
  // Made on the first call without an engine and shared by later ones, so values written then can
  // be read back. Nothing is carried over to an engine's own store, and the choice is made per
  // call, so a reference kept from before an engine became current still leads here.
  static engine::MemoryStore fallback;
  return fallback;
}

AnalyticsSink& Analytics() {
  if (Engine::HasCurrent()) return Engine::Current().Analytics();
  static engine::NullAnalytics fallback;
  return fallback;
}

}  // namespace host
