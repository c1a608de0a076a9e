#pragma once
// digsim scripts: a JSON array of steps, checked whole before the first one runs, then
// played in order against a running engine. Output is one JSON line per printed thing.
#include <cstdint>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/core/memory_store.h"
#ifdef DIGGER_WITH_SQLITE
#include "engine/store/sqlite_store.h"
#endif
#include "host/reflect.h"

namespace digsim {

// A script that cannot be read or a step that cannot be carried out; the text is the one line
// to show.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Step {
  enum class Op {
    Frames, PointerDown, PointerMove, PointerUp, Axis, Screen, Call, Set, Print, PrintStore, Inspect, Reload,
    Seed, TimeScale,
    Recording, Pause, UiLayout, CheckState  // the steps of a recording (recorded_steps.cpp)
  };
  Op op = Op::Frames;
  std::string pointer;  // JSON pointer of the step, for messages
  int64_t count = 1;
  float dt = 1.0f / 60.0f;
  bool hasPosition = false;
  float x = 0, y = 0;
  std::string name;     // axis or inspector name
  float value = 0;      // axis value, time scale
  int width = 0, height = 0;
  uint64_t seed = 0;
  std::string object;   // object path
  const host::ComponentType* component = nullptr;
  const host::MethodDesc* method = nullptr;
  std::string member;   // field (set) or object key
  nlohmann::json args;  // call arguments, or the value to set
  std::vector<std::string> fields;  // print: names; empty prints everything
  std::vector<float> numbers;       // uiLayout: the safe-area insets, then the touch size
};

// Every entry of the running store as {key: value}, for printStore.
using StoreDump = std::function<nlohmann::json()>;

// Text of the script format, for --help.
const char* ScriptHelp();

class Script {
 public:
  // Reads and checks the whole script; throws ScriptError naming `source`, the line and the
  // place of the fault.
  // With `recording`, the text is a recording (digsim --replay): its first step is the
  // header, which Run passes over (the replay has applied it).
  Script(const std::string& text, std::string source, bool recording = false);

  // Plays every step. `store` dumps the running store (for printStore; may be empty). Throws
  // ScriptError on a step that cannot be carried out (an object path that finds nothing, a bad
  // argument).
  void Run(engine::Engine& engine, const StoreDump& store, std::ostream& out);
  // Run stops before any frame past this one (digsim --replay --until).
  void StopAtFrame(uint64_t frame) { stopAtFrame_ = frame; }
  bool Stopped() const { return stopped_; }
  // A recording's checkState steps that found another state than the recorded one.
  int Mismatches() const { return mismatches_; }

  const std::vector<Step>& Steps() const { return steps_; }

 private:
  [[noreturn]] void Fail(const std::string& pointer, const std::string& message) const;
  void RunStep(const Step& s, engine::Engine& engine, const StoreDump& store, std::ostream& out);

  void ParseRecordedStep(const nlohmann::json& j, Step& s) const;
  void RunRecordedStep(const Step& s, engine::Engine& engine, std::ostream& out);

  std::string text_;
  std::string source_;
  std::vector<Step> steps_;
  uint64_t stopAtFrame_ = UINT64_MAX;
  bool stopped_ = false;
  int mismatches_ = 0;
};

// Shared output helpers: a JSON line stamped with the frame number.
// Keys keep the order they were added in, after "frame".
void PrintLine(std::ostream& out, engine::Engine& engine, const nlohmann::ordered_json& line);
#ifdef DIGGER_WITH_SQLITE
nlohmann::json StoreJson(engine::SqliteStore& store);
#endif
nlohmann::json StoreJson(const engine::MemoryStore& store);

}  // namespace digsim
