/*
 * Plays a recording back through a fresh engine and prints a closing line with the outcome, the
 * session state and the store. The recording is read and its script and first scene are built
 * before a store is opened, so a bad recording leaves the store file alone. The store is then
 * filled and handed to the engine, the seed and screen size are set, the scene is loaded, and the
 * script runs. Input that cannot be replayed ends in status 2.
 */
#include "replay.h"

#include <iostream>
#include <memory>

#include "engine/core/engine.h"
#include "engine/core/memory_store.h"
#include "engine/platform/paths.h"
#include "engine/record/recording_file.h"
#include "engine/record/session_state.h"
#include "engine/scenefile/embedded.h"
#include "engine/scenefile/scene_loader.h"
#ifdef DIGGER_WITH_SQLITE
#include "engine/store/sqlite_store.h"
#endif
#include "engine/ui/player_hud.h"
#include "engine/ui/settings.h"
#include "host/services.h"
#include "script.h"

namespace digsim {

namespace {

constexpr int kBadInput = 2;

// Standard output is flushed first, so lines already printed come out ahead of the error when both
// streams go to one terminal.
int Refuse(const std::string& line) {
  std::cout.flush();
  std::cerr << "digsim: " << line << "\n";
  return kBadInput;
}

// The recording's scene, built afresh for every load (and the game's restarts).
std::unique_ptr<engine::Scene> BuildScene(const engine::record::SessionStart& start) {
  if (!start.embeddedScene.empty()) return engine::LoadEmbeddedScene(start.embeddedScene);
  return engine::LoadSceneText(start.sceneText, start.sceneName);
}

}  // namespace

int RunReplay(const ReplayOptions& options) {
  std::string text, error;
  if (!engine::platform::ReadWholeFile(options.file, text, &error)) return Refuse(options.file + ": cannot be read: " + error);
  engine::record::Recording recording;
  std::optional<Script> script;
  std::unique_ptr<engine::Scene> first;
  try {
    recording = engine::record::ReadRecording(text, options.file);
    script.emplace(recording.script, options.file, true);
    first = BuildScene(recording.start);
  } catch (const engine::record::RecordingError& e) {
    return Refuse(e.what());
  } catch (const ScriptError& e) {
    return Refuse(e.what());
  } catch (const engine::SceneFileError& e) {
    // The script got options.file as its source name and puts it in its own messages; a scene
    // error has it added here.
    return Refuse(options.file + ": the recorded scene: " + e.what());
  }

  // The store starts as the recorded one did: written into a new or empty store, so nothing
  // of anyone's progress is overwritten.
  std::unique_ptr<host::KeyValueStore> store;
  StoreDump dump;
  if (!options.store.empty()) {
#ifdef DIGGER_WITH_SQLITE
    std::unique_ptr<engine::SqliteStore> sqlite = engine::SqliteStore::Open(options.store, &error);
    if (!sqlite) return Refuse(error);
    const size_t held = sqlite->Entries().size();
    if (held > 0)
      return Refuse(options.store + " holds " + std::to_string(held) +
                    " entries: a replay needs a new or empty store (or --memory-store)");
    engine::SqliteStore* s = sqlite.get();
    // The lambda keeps a plain pointer because ownership moves on, first to store and then to the
    // engine. The pointer is good only while the engine holds the store, so dump has to be called
    // before eng goes out of scope.
    dump = [s] { return StoreJson(*s); };
    store = std::move(sqlite);
#else
    return Refuse("this build of digsim keeps no store files: use --memory-store");
#endif
  } else {
    auto memory = std::make_unique<engine::MemoryStore>();
    engine::MemoryStore* m = memory.get();
    dump = [m] { return StoreJson(*m); };
    store = std::move(memory);
  }
  // These writes must come before SetStore, which takes the store and leaves this pointer null.
  for (const engine::record::StoreEntry& e : recording.start.store) {
    if (e.isFloat) store->WriteFloat(e.key, e.floatValue);
    else store->WriteInt(e.key, e.intValue);
  }

  try {
    engine::Engine eng;
    eng.SetStore(std::move(store));
    eng.SetLogSink([&eng](std::string_view line) { PrintLine(std::cout, eng, {{"log", std::string(line)}}); });
    if (recording.start.hud)
      eng.AddSubsystem(std::make_unique<engine::ui::PlayerHud>(std::make_unique<engine::ui::MemorySettings>()));
    // Seeding comes before LoadScene, so random numbers drawn during the load already follow the
    // recorded seed.
    host::random::Seed(recording.start.seed);
    eng.Input().screenWidth = recording.width;
    eng.Input().screenHeight = recording.height;
    const engine::record::SessionStart start = recording.start;
    eng.AddSceneSource([&first, start]() -> std::unique_ptr<engine::Scene> {
      // The first load takes the scene that was built and checked above. Moving it out leaves
      // first null, so each later load builds a new one from start.
      if (first) return std::move(first);
      return BuildScene(start);
    });
    eng.LoadScene(0);
    if (options.until) script->StopAtFrame(*options.until);
    script->Run(eng, dump, std::cout);

    nlohmann::ordered_json replay;
    replay["frames"] = eng.FrameCount();
    // An early stop is reported as "until" even when the recording itself was cut; only without
    // one does its completeness decide.
    replay["ended"] = script->Stopped() ? "until" : recording.complete ? "end" : "cut";
    replay["build"] = recording.build;
    replay["program"] = recording.start.program;
    PrintLine(std::cout, eng, {{"replay", replay}, {"state", engine::record::SessionState(eng)}, {"store", dump()}});
    if (!recording.complete && !script->Stopped())
      std::cerr << "digsim: " << options.file << ": the recording stops without its end"
                << (recording.cutShort ? " (its last line was cut off)" : "") << "; replayed to its last whole frame, "
                << eng.FrameCount() << "\n";
    std::cout.flush();
    // A state check that an early stop skipped adds no mismatch, so such a run returns 0.
    if (script->Mismatches() > 0) {
      std::cerr << "digsim: " << options.file << ": the replay ended in another state than the recorded session\n";
      return 1;
    }
  } catch (const ScriptError& e) {
    return Refuse(e.what());
  } catch (const engine::SceneFileError& e) {
    return Refuse(options.file + ": the recorded scene: " + e.what());
  }
  return 0;
}

}  // namespace digsim
