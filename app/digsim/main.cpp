// digsim: the game's engine without a window. Loads a scene, plays a script of inputs and
// calls frame by frame, and prints state as JSON lines on standard output.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/analytics/jsonl_sink.h"
#include "engine/autoplay/autoplayer.h"
#include "engine/core/engine.h"
#include "engine/platform/paths.h"
#include "engine/scenefile/field_json.h"
#include "engine/scenefile/inspectors.h"
#include "engine/scenefile/scene_loader.h"
#ifdef DIGGER_WITH_SQLITE
#include "engine/store/sqlite_store.h"
#endif
#include "host/services.h"
#include "replay.h"
#include "script.h"

namespace {

// ParseArgs settles the options, and a replay goes straight to digsim::RunReplay. Otherwise main
// reads the script and the scene, opens a store, and gives the store, the sinks and a scene source
// to an Engine; the script runs first, then the frames of --seconds. Results go to standard output
// through PrintLine, complaints to standard error. The store belongs to the engine once it is set,
// while a few function objects keep a raw pointer to it, so they may be called only while the
// engine lives.
constexpr int kBadInput = 2;

const char* kUsage =
    "usage: digsim SCENE.json [--script SCRIPT.json] [--store PATH | --memory-store] [--seed N]\n"
    "       digsim --default-world [options]\n"
    "       digsim --replay RECORDING [--until FRAME] [--store PATH | --memory-store]\n";

// Only the fixed part of the help is written here. The script steps come from ScriptHelp and the
// view names from InspectorNames, so both follow what is built into the program.
void PrintHelp() {
  std::cout << kUsage << R"(
Runs the game's engine without a window: loads the scene, starts it, plays the script's
steps in order, and prints what the steps ask for as JSON lines on standard output, each
with the frame number ("frame"). Analytics notices and the game's diagnostic log lines are
printed as they happen: {"frame":F,"analytics":{"event":"game_start","level":"1"}} and
{"frame":F,"log":"..."}.

Options:
  SCENE.json          the scene file to load
  --default-world     load the default world compiled into the program instead
  --script FILE       the steps to play (see below); without one the scene only starts
  --store PATH        the progress store file to use (created when missing)
  --memory-store      use a fresh in-memory store that is dropped at exit
                      (without either, the player's own store is used:
                      $XDG_DATA_HOME/digger/progress.db or ~/.local/share/digger/progress.db)
  --seed N            seed of the random numbers (default 1)
  --seconds S         after the script, run S more seconds of frames
  --dt D              frame time of --seconds, in seconds (default 1/60)
  --autoplay          during --seconds (default 60), let the built-in player steer the
                      digger; its progress is printed as {"frame":F,"autoplay":{...}}:
                      every sale, upgrade and island ("kind"), the money every
                      --report-every seconds (default 10) and a summary
  --report-every S    with --autoplay: seconds between the money lines
  --replay FILE       play a recording (digger --record, the page's ?record) from the
                      store content, seed and scene it holds, and print the state it ends in:
                      {"frame":F,"replay":{..},"state":{money,stones,level,digger,islands},..};
                      the recording's own end state is checked ({"check":{"matches":..}},
                      exit status 1 when it differs). Its store content is written into
                      --store PATH, which must be new or empty, or else an in-memory store
  --until FRAME       with --replay: stop once FRAME frames have run
  --help              this text

With a store file, analytics notices are also appended to analytics.jsonl beside it.

Exit status: 0 when everything ran; 2 for a bad command line, scene, script or store file
(one line on standard error says what and where); 1 for anything else that went wrong,
among it writes to the store that failed (standard error says how many).

)" << digsim::ScriptHelp()
            << "\n\nEngine views for \"inspect\":";
  auto names = engine::InspectorNames();
  if (names.empty()) std::cout << " (none registered in this build)";
  for (const auto& n : names) std::cout << " " << n;
  std::cout << "\n";
}

[[noreturn]] void BadInput(const std::string& line) {
  // Standard output is flushed first, so JSON lines already printed come out before the complaint
  // when both streams go to one place.
  std::cout.flush();
  std::cerr << "digsim: " << line << "\n";
  std::exit(kBadInput);
}

// Prints every notice, and appends it to the analytics file when there is one.
class PrintingAnalytics : public host::AnalyticsSink {
 public:
  // engine is only borrowed: it is the engine that owns this sink, and it is needed for the frame
  // number in each line. file may be null.
  PrintingAnalytics(engine::Engine& engine, std::unique_ptr<engine::JsonLinesAnalytics> file)
      : engine_(engine), file_(std::move(file)) {}
  void ReportGameStart(std::string_view level) override {
    digsim::PrintLine(std::cout, engine_,
                      {{"analytics", {{"event", "game_start"}, {"level", std::string(level)}}}});
    if (file_) file_->ReportGameStart(level);
  }
  void ReportGameEnd(float score) override {
    digsim::PrintLine(std::cout, engine_, {{"analytics", {{"event", "game_end"}, {"score", engine::FloatJson(score)}}}});
    if (file_) file_->ReportGameEnd(score);
  }

 private:
  engine::Engine& engine_;
  // Null with the in-memory store, in which case notices are only printed.
  std::unique_ptr<engine::JsonLinesAnalytics> file_;
};

// Empty strings and empty optionals mean that the option was not given. The seed has a fixed
// default, not the clock, so that runs with the same input draw the same random numbers.
struct Options {
  std::string scene;
  bool defaultWorld = false;
  std::string script;
  std::string store;
  bool memoryStore = false;
  uint64_t seed = 1;
  std::optional<double> seconds;
  float dt = 1.0f / 60.0f;
  bool autoplay = false;
  double reportEvery = 10;
  std::string replay;
  std::optional<uint64_t> until;
};

// The whole text must be a number: end == text catches an empty string, and *end catches a tail as
// in "5s". isfinite refuses "inf" and "nan", which strtod accepts, and also 1e999, which overflows
// to infinity.
double ParseNumber(const std::string& flag, const char* text) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (!end || *end != '\0' || end == text || !std::isfinite(v)) BadInput(flag + " needs a number, got \"" + text + "\"");
  return v;
}

// Single values are checked as they are read, combinations only after the loop, so the order of
// the options does not matter. Bad input does not return from here, as BadInput exits.
Options ParseArgs(int argc, char** argv) {
  Options o;
  bool storeGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves the loop's i on to the value, so the next pass skips it. The pointer leads into argv
    // and stays valid for the whole run.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) BadInput(a + " needs a value");
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      PrintHelp();
      std::exit(0);
    } else if (a == "--script") {
      o.script = value();
    } else if (a == "--store") {
      o.store = value();
      storeGiven = true;
      if (o.store.empty()) BadInput("--store needs a path");
    } else if (a == "--memory-store") {
      o.memoryStore = true;
    } else if (a == "--seed") {
      std::string t = value();
      char* end = nullptr;
      unsigned long long v = std::strtoull(t.c_str(), &end, 10);
      // The minus sign needs its own test because strtoull accepts it and wraps: "-1" would become
      // 18446744073709551615.
      if (t.empty() || *end != '\0' || t[0] == '-') BadInput("--seed needs a whole number, got \"" + t + "\"");
      o.seed = v;
    } else if (a == "--seconds") {
      double v = ParseNumber(a, value());
      if (v < 0 || v > 1e7) BadInput("--seconds must be from 0 to 10000000");
      o.seconds = v;
    } else if (a == "--dt") {
      double v = ParseNumber(a, value());
      if (v <= 0 || v > 10) BadInput("--dt must be above 0 and at most 10 seconds");
      o.dt = static_cast<float>(v);
    } else if (a == "--autoplay") {
      o.autoplay = true;
    } else if (a == "--report-every") {
      double v = ParseNumber(a, value());
      if (v < 0.01 || v > 1e6) BadInput("--report-every must be from 0.01 to 1000000 seconds");
      o.reportEvery = v;
    } else if (a == "--replay") {
      o.replay = value();
      if (o.replay.empty()) BadInput("--replay needs a recording file");
    } else if (a == "--until") {
      std::string t = value();
      char* end = nullptr;
      unsigned long long v = std::strtoull(t.c_str(), &end, 10);
      if (t.empty() || *end != '\0' || t[0] == '-') BadInput("--until needs a frame number, got \"" + t + "\"");
      o.until = v;
    } else if (a == "--default-world") {
      o.defaultWorld = true;
    } else if (!a.empty() && a[0] == '-') {
      BadInput("unknown option \"" + a + "\" (see --help)");
    } else if (o.scene.empty()) {
      o.scene = a;
    } else {
      BadInput("more than one scene given (\"" + o.scene + "\" and \"" + a + "\")");
    }
  }
  if (o.memoryStore && storeGiven) BadInput("--store and --memory-store exclude each other");
  if (o.until && o.replay.empty()) BadInput("--until goes with --replay");
  // A recording brings its own scene and inputs, so anything that would supply them a second time
  // is refused. The early return also skips the demand for a scene below.
  if (!o.replay.empty()) {
    if (o.defaultWorld || !o.scene.empty() || !o.script.empty() || o.seconds || o.autoplay)
      BadInput("--replay plays the recording's own scene and inputs: no scene, --script, --seconds or --autoplay");
    return o;
  }
  if (o.defaultWorld && !o.scene.empty()) BadInput("give a scene file or --default-world, not both");
  if (!o.defaultWorld && o.scene.empty()) BadInput("no scene given: digsim SCENE.json [options], or --default-world (see --help)");
  // Only a missing --seconds gets the default; an explicit --seconds 0 stays 0, and then the
  // autoplayer plays no frame.
  if (o.autoplay && !o.seconds) o.seconds = 60;
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt = ParseArgs(argc, argv);
  // The --memory-store flag need not be passed on: it cannot be combined with --store, so
  // opt.store is empty whenever it is set.
  if (!opt.replay.empty()) return digsim::RunReplay({opt.replay, opt.store, opt.until});

  // Everything that can be refused is read before the engine runs a single hook.
  std::optional<digsim::Script> script;
  if (!opt.script.empty()) {
    std::string text, error;
    if (!engine::platform::ReadWholeFile(opt.script, text, &error)) BadInput(opt.script + ": cannot be read: " + error);
    try {
      script.emplace(text, opt.script);
    } catch (const digsim::ScriptError& e) {
      BadInput(e.what());
    }
  }
  std::unique_ptr<engine::Scene> first;
  try {
    first = opt.defaultWorld ? engine::LoadEmbeddedScene("default_world.json") : engine::LoadSceneFile(opt.scene);
  } catch (const engine::SceneFileError& e) {
    BadInput(e.what());
  }

  // The store: a file (SQLite) natively; in node, where digsim runs as WebAssembly, only the
  // in-memory store, which needs no database library.
  std::unique_ptr<host::KeyValueStore> store;
  // These function objects hide which kind of store was built, so the code after the #if blocks is
  // the same for both. storeFailures stays empty in a build without SQLite and must be tested
  // before it is called.
  digsim::StoreDump storeDump;
  std::function<void(engine::Engine&)> reportStoreErrors;
  std::function<std::string()> storeFailures;  // "" when every write was saved
  std::unique_ptr<engine::JsonLinesAnalytics> analyticsFile;
#ifdef DIGGER_WITH_SQLITE
  // --memory-store wins, then --store, then the player's own store. ":memory:" is SQLite's name
  // for a database that lives only in memory.
  std::string storePath = opt.memoryStore ? ":memory:" : !opt.store.empty() ? opt.store : engine::platform::DefaultStorePath();
  std::string error;
  std::unique_ptr<engine::SqliteStore> sqlite = engine::SqliteStore::Open(storePath, &error);
  if (!sqlite) BadInput(error);
  // The analytics file lies beside the store file, so without a store file there is none.
  if (!opt.memoryStore) {
    std::string path = engine::platform::JoinPath(engine::platform::ParentDir(storePath), "analytics.jsonl");
    analyticsFile = engine::JsonLinesAnalytics::Open(path, &error);
    if (!analyticsFile) BadInput(error);
  }
  // The raw pointer outlasts the moves below, because moving a unique_ptr does not move the store
  // itself.
  engine::SqliteStore* sqlitePtr = sqlite.get();
  storeDump = [sqlitePtr] { return digsim::StoreJson(*sqlitePtr); };
  // The sink needs an engine for the frame number, and none exists yet, so the step is kept as a
  // function and called once the engine has been built.
  reportStoreErrors = [sqlitePtr](engine::Engine& eng) {
    sqlitePtr->SetErrorSink([&eng](std::string_view line) { digsim::PrintLine(std::cout, eng, {{"error", std::string(line)}}); });
  };
  storeFailures = [sqlitePtr]() -> std::string {
    // One last try comes before counting, so the message names only the values that are still
    // unsaved. With 3 failed writes and 1 value left it reads "3 writes failed (...); 1 value is
    // not saved"; with none left it says that a later retry saved them.
    sqlitePtr->Retry();
    const uint64_t failed = sqlitePtr->FailedWrites();
    if (failed == 0) return {};
    const size_t unsaved = sqlitePtr->UnsavedValues();
    return "progress store " + sqlitePtr->Path() + ": " + std::to_string(failed) +
           (failed == 1 ? " write" : " writes") + " failed" +
           (unsaved ? " (" + sqlitePtr->Problem() + "); " + std::to_string(unsaved) +
                          (unsaved == 1 ? " value is" : " values are") + " not saved"
                    : "; a later retry saved them");
  };
  store = std::move(sqlite);
#else
  // Without SQLite the flag is required rather than assumed, so a run that expects its progress to
  // be kept stops here instead of losing it.
  if (!opt.memoryStore) BadInput("this build of digsim keeps no store files: use --memory-store");
  auto memory = std::make_unique<engine::MemoryStore>();
  engine::MemoryStore* memoryPtr = memory.get();
  storeDump = [memoryPtr] { return digsim::StoreJson(*memoryPtr); };
  store = std::move(memory);
#endif

  try {
    engine::Engine eng;
    // Attached before the engine gets the store, so that a write failing while the scene loads is
    // printed too.
    if (reportStoreErrors) reportStoreErrors(eng);
    eng.SetStore(std::move(store));
    eng.SetAnalytics(std::make_unique<PrintingAnalytics>(eng, std::move(analyticsFile)));
    eng.SetLogSink([&eng](std::string_view line) { digsim::PrintLine(std::cout, eng, {{"log", std::string(line)}}); });
    // Seeded before LoadScene, so random numbers drawn during the load also repeat from run to
    // run.
    host::random::Seed(opt.seed);

    // The first build is the one already checked; reloads build the scene afresh.
    std::string scenePath = opt.scene;
    bool defaultWorld = opt.defaultWorld;
    eng.AddSceneSource([&first, scenePath, defaultWorld]() -> std::unique_ptr<engine::Scene> {
      if (first) return std::move(first);
      return defaultWorld ? engine::LoadEmbeddedScene("default_world.json") : engine::LoadSceneFile(scenePath);
    });
    eng.LoadScene(0);

    if (script) script->Run(eng, storeDump, std::cout);

    if (opt.seconds) {
      // Rounds up so that at least the asked time is played: 1.1 s at a dt of 0.25 is 4.4, so 5
      // frames. Subtracting 1e-9 keeps a quotient that division left a hair above a whole number
      // from adding a frame, and 0 seconds still gives 0 frames.
      auto frames = static_cast<int64_t>(std::ceil(*opt.seconds / static_cast<double>(opt.dt) - 1e-9));
      std::unique_ptr<engine::Autoplayer> player;
      if (opt.autoplay) {
        player = std::make_unique<engine::Autoplayer>(eng);
        // The interval and the event callback are set before the first BeforeFrame, so no event
        // goes unprinted. The callback borrows eng, which outlives player because player sits in
        // an inner scope.
        player->moneyInterval = opt.reportEvery;
        player->onEvent = [&eng](const engine::Autoplayer::Event& e) {
          digsim::PrintLine(std::cout, eng,
                            {{"autoplay",
                              {{"time", engine::FloatJson(static_cast<float>(e.time))}, {"kind", e.kind}, {"detail", e.detail},
                               {"money", engine::FloatJson(e.money)}, {"stones", engine::FloatJson(e.stones)},
                               {"level", e.level}}}});
        };
      }
      for (int64_t k = 0; k < frames; ++k) {
        // The autoplayer must act before the frame, so that the engine steps with the input it has
        // just chosen.
        if (player) player->BeforeFrame();
        eng.Frame(opt.dt);
      }
      if (player)
        digsim::PrintLine(std::cout, eng,
                          {{"autoplay", {{"kind", "summary"}, {"time", engine::FloatJson(static_cast<float>(eng.Now()))}, {"upgrades", player->UpgradesBought()},
                                         {"islands", player->IslandsBought()}}},
                           {"store", storeDump()}});
    }
    // A write that failed fails the run, even when a later retry saved its value.
    if (storeFailures) {
      // Asked inside the try block, while eng still owns the store that the function points to.
      const std::string failures = storeFailures();
      if (!failures.empty()) {
        std::cout.flush();
        std::cerr << "digsim: " << failures << "\n";
        return 1;
      }
    }
    std::cout.flush();
  } catch (const digsim::ScriptError& e) {
    // By now the engine has been destroyed by the unwinding, so only the message is left to print.
    // The two handlers for bad input stand before the one for std::exception because handlers are
    // tried in order, and a general one placed first could turn exit status 2 into 1.
    BadInput(e.what());
  } catch (const engine::SceneFileError& e) {
    BadInput(e.what());
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "digsim: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
