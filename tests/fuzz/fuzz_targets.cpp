/*
 * Runs raw bytes through three entry points and sorts each input into refused or played, while a
 * broken expectation ends the process through abort. CompareJsonReaders parses one text twice and
 * hands both trees to CompareValues, whose mismatches leave through Disagree. LoadAndRunScene and
 * RunScript build a new engine per call and reseed the random numbers before loading, so earlier
 * runs do not shift the sequence a later one draws. RunScript also caps frame counts first and
 * plays against a scene text that is read once and kept for the process.
 */
#include "tests/fuzz/fuzz_targets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/digsim/script.h"
#include "engine/core/engine.h"
#include "engine/core/memory_store.h"
#include "engine/platform/paths.h"
#include "engine/scenefile/json_doc.h"
#include "engine/scenefile/json_text.h"
#include "engine/scenefile/scene_loader.h"
#include "host/services.h"

namespace fuzz {
namespace {

// The most frames one "frames" step of a fuzzed script plays: the project's scripts play
// hundreds, which would make each run take seconds instead of milliseconds.
constexpr int64_t kMaxFramesPerStep = 20;

// An engine as digsim sets one up, quiet: the log and the output go nowhere.
void Quiet(engine::Engine& eng) {
  eng.SetLogSink([](std::string_view) {});
  host::random::Seed(1);
}

// The script with every frame count cut down to kMaxFramesPerStep. Text that is not a JSON
// array is passed on as it is, so the script reader sees (and refuses) it itself.
std::string Shortened(std::string text) {
  // With exceptions off, broken text gives a discarded value, for which is_array() is false, so
  // one test covers bad JSON and JSON of another shape.
  nlohmann::json steps = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!steps.is_array()) return text;
  bool changed = false;
  for (auto& s : steps) {
    if (!s.is_object()) continue;
    auto count = s.find("count");
    // A count of 500 becomes 20, while 5, -3 or a string stay as written for the script reader to
    // judge. Comparing as double lets the integer and float forms share one test, so 1e300 is cut
    // without an overflowing conversion.
    if (count != s.end() && count->is_number() && count->get<double>() > kMaxFramesPerStep) {
      *count = kMaxFramesPerStep;
      changed = true;
    }
  }
  // The untouched text goes on when nothing was cut, because dump() would drop its spacing and
  // repeated keys before the script reader saw them.
  return changed ? steps.dump() : text;
}

const std::string& EconomyLoopScene() {
  static const std::string text = [] {
    std::string t, error;
    const std::string path = SourceDir() + "/content/scenes/economy_loop.json";
    if (!engine::platform::ReadWholeFile(path, t, &error)) {
      std::fprintf(stderr, "fuzz: cannot read %s: %s\n", path.c_str(), error.c_str());
      std::abort();
    }
    return t;
  }();
  return text;
}

// Being noreturn, it lets a caller end on a failed check without a return value, as the default
// case of KindOf does.
[[noreturn]] void Disagree(const char* what) {
  std::fprintf(stderr, "fuzz: the JSON document and nlohmann's parser disagree: %s\n", what);
  std::abort();
}

engine::JsonKind KindOf(const nlohmann::json& j) {
  using T = nlohmann::json::value_t;
  switch (j.type()) {
    case T::null: return engine::JsonKind::Null;
    case T::boolean: return engine::JsonKind::Boolean;
    case T::string: return engine::JsonKind::String;
    case T::number_integer: return engine::JsonKind::Integer;
    case T::number_unsigned: return engine::JsonKind::Unsigned;
    case T::number_float: return engine::JsonKind::Float;
    case T::array: return engine::JsonKind::Array;
    case T::object: return engine::JsonKind::Object;
    default: Disagree("nlohmann gave a binary or discarded value");
  }
}

// Depth-first with a stack of pairs, so deep nesting costs no stack.
void CompareValues(const engine::JsonValue& top, const nlohmann::json& topJ) {
  std::vector<std::pair<engine::JsonValue, const nlohmann::json*>> todo{{top, &topJ}};
  while (!todo.empty()) {
    // The pair is copied out before pop_back, since the cases below append to the vector and may
    // move its storage.
    const auto [v, jp] = todo.back();
    todo.pop_back();
    const nlohmann::json& j = *jp;
    if (v.kind() != KindOf(j)) Disagree("kind");
    switch (v.kind()) {
      case engine::JsonKind::Boolean:
        if (v.boolean() != j.get<bool>()) Disagree("boolean");
        break;
      case engine::JsonKind::String:
        if (v.str() != j.get_ref<const std::string&>()) Disagree("string");
        break;
      case engine::JsonKind::Integer:
        if (v.integer() != j.get<int64_t>()) Disagree("integer");
        break;
      case engine::JsonKind::Unsigned:
        if (v.unsigned_integer() != j.get<uint64_t>()) Disagree("unsigned");
        break;
      case engine::JsonKind::Float: {
        const double a = v.number(), b = j.get<double>();
        // Bits are compared because == would take 0.0 for -0.0, which differ in the sign bit.
        if (std::memcmp(&a, &b, sizeof a) != 0) Disagree("float bits");
        if (v.dump() != j.dump()) Disagree("number text");
        break;
      }
      case engine::JsonKind::Array:
        if (v.size() != j.size()) Disagree("array size");
        for (size_t k = 0; k < v.size(); ++k) todo.emplace_back(v[k], &j[k]);
        break;
      case engine::JsonKind::Object: {
        if (v.size() != j.size()) Disagree("object size");
        // Both objects are walked side by side. nlohmann::json keeps its keys sorted, so for
        // {"b":1,"a":2} the document has to give a first and then b.
        auto it = j.begin();
        for (engine::JsonValue member : v) {
          if (member.key() != it.key()) Disagree("key order");
          if (v.find(it.key()) != member) Disagree("find");
          todo.emplace_back(member, &it.value());
          ++it;
        }
        break;
      }
      case engine::JsonKind::Null: break;
    }
  }
}

}  // namespace

Outcome CompareJsonReaders(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  engine::JsonDoc doc;
  const bool read = doc.Parse(text);
  nlohmann::json j;
  bool parsed = true;
  try {
    j = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception&) {
    parsed = false;
  }
  if (read != parsed) Disagree(read ? "only the document reads it" : "only nlohmann reads it");
  if (!read) return Outcome::Refused;
  std::string pointer;
  size_t at = 0;
  const bool twice = engine::jsontext::FindDuplicateKey(text, pointer, at);
  if (doc.HasDuplicateKey() != twice) Disagree("a key written twice");
  // nlohmann keeps one member per key, so {"a":1,"a":2} has size 1 there; the trees are compared
  // only when no key repeats.
  if (!twice) CompareValues(doc.Root(), j);
  return Outcome::Played;
}

std::string SourceDir() {
  const char* dir = std::getenv("DIGGER_SOURCE_DIR");
  return dir && *dir ? dir : DIGGER_SOURCE_DIR;
}

Outcome LoadAndRunScene(const uint8_t* data, size_t size) {
  std::unique_ptr<engine::Scene> scene;
  try {
    scene = engine::LoadSceneText(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json");
  } catch (const engine::SceneFileError&) {
    return Outcome::Refused;  // refused whole, as it should be
  }
  engine::Engine eng;
  Quiet(eng);
  // The lambda moves the scene out, so it can deliver it once and would return null after that.
  // Declaring scene before eng keeps the captured reference valid for the engine's whole life.
  eng.AddSceneSource([&scene] { return std::move(scene); });
  eng.LoadScene(0);
  eng.Frame(1.0f / 30.0f);
  eng.Input().PressPointer({640, 360, 0});
  eng.Frame(1.0f / 30.0f);
  eng.Input().MovePointer({840, 300, 0});
  for (int i = 0; i < 4; ++i) eng.Frame(1.0f / 30.0f);
  eng.Input().ReleasePointer({840, 300, 0});
  eng.Frame(1.0f / 30.0f);
  return Outcome::Played;
}

Outcome RunScript(const uint8_t* data, size_t size) {
  std::optional<digsim::Script> script;
  try {
    script.emplace(Shortened(std::string(reinterpret_cast<const char*>(data), size)), "fuzz.json");
  } catch (const digsim::ScriptError&) {
    return Outcome::Refused;
  }
  auto store = std::make_unique<engine::MemoryStore>();
  // Taken before the move below empties store; the callback given to Run reads the saved values
  // through it.
  engine::MemoryStore* storePtr = store.get();
  engine::Engine eng;
  Quiet(eng);
  eng.SetStore(std::move(store));
  eng.AddSceneSource([] { return engine::LoadSceneText(EconomyLoopScene(), "economy_loop.json"); });
  eng.LoadScene(0);
  // A stream without a buffer is in a failed state from the start, so whatever is written to it is
  // dropped.
  std::ostream nowhere(nullptr);
  try {
    script->Run(
        eng, [storePtr] { return digsim::StoreJson(*storePtr); }, nowhere);
  } catch (const digsim::ScriptError&) {
    return Outcome::Refused;  // a step that cannot be carried out: digsim's exit status 2
  }
  return Outcome::Played;
}

}  // namespace fuzz
