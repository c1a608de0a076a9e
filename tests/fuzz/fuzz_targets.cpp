#include "tests/fuzz/fuzz_targets.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/digsim/script.h"
#include "engine/core/engine.h"
#include "engine/core/memory_store.h"
#include "engine/platform/paths.h"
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
  nlohmann::json steps = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!steps.is_array()) return text;
  bool changed = false;
  for (auto& s : steps) {
    if (!s.is_object()) continue;
    auto count = s.find("count");
    if (count != s.end() && count->is_number() && count->get<double>() > kMaxFramesPerStep) {
      *count = kMaxFramesPerStep;
      changed = true;
    }
  }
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

}  // namespace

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
  engine::MemoryStore* storePtr = store.get();
  engine::Engine eng;
  Quiet(eng);
  eng.SetStore(std::move(store));
  eng.AddSceneSource([] { return engine::LoadSceneText(EconomyLoopScene(), "economy_loop.json"); });
  eng.LoadScene(0);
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
