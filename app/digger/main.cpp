// digger: the game in a window. Drag with the mouse (or a finger on a touch screen) to steer;
// arrow keys / WASD are the "Horizontal" / "Vertical" axes. Runs the embedded default world
// unless given a scene file. Progress is kept in the user's data folder unless --store says
// otherwise.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "engine/analytics/jsonl_sink.h"
#include "engine/autoplay/autoplayer.h"
#include "engine/core/engine.h"
#include "engine/gl/gl_renderer.h"
#include "engine/gl/window.h"
#include "engine/platform/log_file.h"
#include "engine/platform/paths.h"
#include "engine/record/session_recorder.h"
#include "engine/scenefile/scene_loader.h"
#include "engine/store/sqlite_store.h"
#include "engine/ui/player_hud.h"

namespace {

// Parse turns the command line into Options, and main loads the scene and opens the store, the
// analytics file, the log and any recording before it opens a window and GL. These are then handed
// to one Engine, which runs either a fixed-step loop that ends in a PNG or a real-time loop that
// ends when the window closes or g_quit is set. In both loops a frame goes in the same order: poll
// the input, let the autoplayer act, tell the recorder, step the engine, render. The folder of the
// store file also decides where the analytics, log and settings files lie.
constexpr const char* kUsage = R"(usage: digger [options]
  --scene FILE        play this scene file (default: the built-in world)
  --store FILE        keep progress in this file (default: progress.db in the user's data folder);
                      the diagnostic log goes to digger.log beside it
  --fullscreen        fill the primary screen
  --size WxH          window size in pixels (default 1280x720; 720x1280 for a phone held upright)
  --screenshot FILE   render --frames frames at a fixed 1/60 s step, write the last one as a PNG, exit
  --frames N          frames to render before the screenshot (default 60)
  --autoplay          let the built-in player dig, sell, upgrade and buy islands on its own
  --seed N            seed of the random numbers (default: the time)
  --samples N         multisampling of the picture, 0 to 8 (default 4)
  --fps               show the frame counter
  --record FILE       write the session into FILE (a new file) as it is played, for
                      digsim --replay FILE; Esc, closing the window or Ctrl+C ends it
  --help              show this and exit
Mouse drag (or touch): steer. Arrow keys / WASD: the Horizontal / Vertical axes. Esc: quit.
)";

// An empty string means the option was not given, which is why Parse refuses empty names for the
// store, screenshot and recording. frames has a usable default, so framesGiven is needed to tell
// whether --frames was typed.
struct Options {
  std::string scene;
  std::string store;
  std::string screenshot;
  int frames = 60;
  bool framesGiven = false;
  bool fullscreen = false;
  bool autoplay = false;
  int width = 1280, height = 720;
  std::optional<uint64_t> seed;
  int samples = 4;
  bool fps = false;
  std::string record;
};

// Exit code 2 stands for bad arguments, files or scenes; callers pass 1 when the window, GL or the
// picture fails. std::exit does not unwind the stack, so the destructors of main's local objects
// do not run.
[[noreturn]] void Fail(const std::string& message, int code = 2) {
  std::cerr << "digger: " << message << "\n";
  std::exit(code);
}

// Accepts a decimal number only when it fills the whole string and lies in lo..hi, both ends
// included: "12px" stops at the "p", so *end is not zero and it is refused. out keeps its old
// value on failure.
bool ParseInt(const std::string& s, long long lo, long long hi, long long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so a stale error would refuse
  // a good number.
  errno = 0;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument and moves the loop's own i past it, so the value is not read again
    // as an option. Whatever comes next is taken, even if it starts with dashes.
    auto value = [&](const char* what) -> std::string {
      if (i + 1 >= argc) Fail(a + " needs " + what + " (see --help)");
      return argv[++i];
    };
    long long n = 0;
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      std::exit(0);
    } else if (a == "--scene") {
      o.scene = value("a scene file");
    } else if (a == "--store") {
      o.store = value("a store file");
      if (o.store.empty()) Fail("--store needs a file name");
    } else if (a == "--screenshot") {
      o.screenshot = value("a PNG file name");
      if (o.screenshot.empty()) Fail("--screenshot needs a file name");
    } else if (a == "--frames") {
      if (!ParseInt(value("a number of frames"), 1, 10000000, n)) Fail("--frames needs a whole number from 1 up");
      o.frames = static_cast<int>(n);
      o.framesGiven = true;
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else if (a == "--record") {
      o.record = value("a file to record into");
      if (o.record.empty()) Fail("--record needs a file name");
    } else if (a == "--fps") {
      o.fps = true;
    } else if (a == "--autoplay") {
      o.autoplay = true;
    } else if (a == "--seed") {
      // The range has no negative numbers and ends at 2^62, so the cast to uint64_t keeps the
      // value.
      if (!ParseInt(value("a number"), 0, (1LL << 62), n)) Fail("--seed needs a whole number from 0 up");
      o.seed = static_cast<uint64_t>(n);
    } else if (a == "--samples") {
      if (!ParseInt(value("a number"), 0, 8, n)) Fail("--samples needs a whole number from 0 to 8");
      o.samples = static_cast<int>(n);
    } else if (a == "--size") {
      const std::string s = value("WIDTHxHEIGHT");
      const size_t x = s.find('x');
      long long w = 0, h = 0;
      // For "720x1280" x is 3, so the parts are "720" and "1280". A missing side leaves an empty
      // string and a second "x", as in "640x480x2", stays in the height part; ParseInt refuses
      // both.
      if (x == std::string::npos || !ParseInt(s.substr(0, x), 16, 16384, w) || !ParseInt(s.substr(x + 1), 16, 16384, h))
        Fail("--size needs WIDTHxHEIGHT, for example 1280x720");
      o.width = static_cast<int>(w);
      o.height = static_cast<int>(h);
    } else {
      Fail("unknown option " + a + " (see --help)");
    }
  }
  // Checked after the loop, so the two options may come in either order.
  if (o.framesGiven && o.screenshot.empty()) Fail("--frames goes with --screenshot");
  return o;
}

// Ctrl+C or a polite kill ends the game like closing the window, so a recording gets its end.
volatile std::sig_atomic_t g_quit = 0;
// A signal handler may do very little, and setting a volatile sig_atomic_t is among what the
// language allows. The real-time loop reads the flag between frames and does the actual ending.
void AskToQuit(int) { g_quit = 1; }

}  // namespace

int main(int argc, char** argv) {
  const Options opt = Parse(argc, argv);
  const bool screenshot = !opt.screenshot.empty();

  // Check the scene and the store before opening a window, so bad input fails fast.
  std::unique_ptr<engine::Scene> first;
  std::string sceneText;  // a scene file's text, which a recording carries
  try {
    if (opt.scene.empty()) {
      first = engine::LoadEmbeddedScene("default_world.json");
    } else if (opt.record.empty()) {
      first = engine::LoadSceneFile(opt.scene);
    } else {
      std::string why;
      // When recording, the text is read once and the scene is built from that same string, so the
      // recording carries exactly what was played even if the file changes later.
      if (!engine::platform::ReadWholeFile(opt.scene, sceneText, &why)) Fail(opt.scene + ": cannot be read: " + why);
      first = engine::LoadSceneText(sceneText, opt.scene);
    }
  } catch (const engine::SceneFileError& e) {
    Fail(e.what());
  }
  const std::string storePath = opt.store.empty() ? engine::platform::DefaultStorePath() : opt.store;
  if (storePath.empty()) Fail("no folder for the progress store (HOME is not set); name one with --store");
  std::string error;
  std::unique_ptr<engine::SqliteStore> store = engine::SqliteStore::Open(storePath, &error);
  if (!store) Fail(error);
  std::unique_ptr<engine::JsonLinesAnalytics> analytics = engine::JsonLinesAnalytics::Open(
      engine::platform::JoinPath(engine::platform::ParentDir(storePath), "analytics.jsonl"), &error);
  if (!analytics) Fail(error);
  // The diagnostic log is for bug reports, not the terminal: it goes to digger.log beside
  // the store.
  std::unique_ptr<engine::platform::LogFile> log =
      engine::platform::LogFile::Open(engine::platform::JoinPath(engine::platform::ParentDir(storePath), "digger.log"), &error);
  if (!log) Fail(error);
  std::unique_ptr<engine::record::LineSink> recording;
  engine::record::SessionStart recorded;
  if (!opt.record.empty()) {
    recording = engine::record::OpenRecordingFile(opt.record, &error);
    if (!recording) Fail(error);
    recorded.program = "digger";
    if (opt.scene.empty()) recorded.embeddedScene = "default_world.json";
    // Keeps the part after the last slash: "worlds/a.json" gives "a.json". Without a slash
    // find_last_of returns npos, and npos + 1 wraps to 0, so the whole name stays.
    recorded.sceneName = opt.scene.substr(opt.scene.find_last_of('/') + 1);
    recorded.sceneText = sceneText;
    // The entries are copied here, before the engine gets the store and the game can change it, so
    // the recording holds the progress the session started from.
    for (const auto& e : store->Entries()) recorded.store.push_back({e.key, e.isFloat, e.intValue, e.floatValue});
    recorded.hud = true;
  }

  engine::gl::WindowOptions wo;
  wo.width = opt.width;
  wo.height = opt.height;
  // A screenshot run stays windowed, hidden and without vsync, so the display does not hold its
  // frames back.
  wo.fullscreen = opt.fullscreen && !screenshot;
  wo.visible = !screenshot;
  wo.vsync = !screenshot;
  engine::gl::Window window;
  if (!window.Open(wo, &error)) Fail(error, 1);
  engine::gl::GlRenderer renderer;
  if (!renderer.Init(opt.samples, &error)) Fail(error, 1);
  // Init can succeed and still leave a message; that is a warning, and the game goes on without
  // text.
  if (!error.empty()) std::cerr << "digger: " << error << " (text is left out)\n";

  engine::Engine eng;
  eng.SetStore(std::move(store));
  eng.SetAnalytics(std::move(analytics));
  // The sink borrows log by reference. log is declared before eng and so is destroyed after it,
  // which keeps the reference valid for the engine's whole life; keep that order.
  eng.SetLogSink([&log](std::string_view line) { log->Write(line); });
  const uint64_t seed =
      opt.seed ? *opt.seed : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  host::random::Seed(seed);
  // The recorder gets the seed actually used, also when it came from the clock, since a replay
  // needs the same random numbers.
  recorded.seed = seed;
  // The player's HUD: hints, settings (settings.json beside the store, never among the
  // progress), the pause, feedback.
  engine::ui::PlayerHudOptions hudOptions;
  hudOptions.showFps = opt.fps;
  auto hudOwned = std::make_unique<engine::ui::PlayerHud>(
      std::make_unique<engine::ui::SettingsFile>(
          engine::platform::JoinPath(engine::platform::ParentDir(storePath), "settings.json")),
      hudOptions);
  // Taken before the pointer is moved into the engine. Moving a unique_ptr does not move the
  // object, so the reference stays good while the engine keeps the subsystem.
  engine::ui::PlayerHud& hud = *hudOwned;
  eng.AddSubsystem(std::move(hudOwned));
  hud.OnSettingsChanged([](const engine::ui::PlayerSettings& settings) {
    // Sound on/off: the place for the audio's mute (settings.sound). There is no vibration
    // on the desktop.
    (void)settings;
  });
  hud.OnEvent([](engine::ui::HudEvent event) {
    // HudEvent::Refused: the place for the "refused" sound.
    (void)event;
  });
  const std::string scenePath = opt.scene;
  eng.AddSceneSource([&first, scenePath]() -> std::unique_ptr<engine::Scene> {
    // The first call gives away the scene checked at the start. The move leaves first null, so a
    // later call builds the scene anew from its source.
    if (first) return std::move(first);
    return scenePath.empty() ? engine::LoadEmbeddedScene("default_world.json") : engine::LoadSceneFile(scenePath);
  });

  try {
    const bool mouse = !opt.autoplay;  // the autoplayer owns the pointer
    // Polled once before the scene loads, so that code running at load already finds the input
    // filled in.
    window.Poll(eng.Input(), mouse);
    std::unique_ptr<engine::record::SessionRecorder> recorder;
    if (recording) {
      recorder = std::make_unique<engine::record::SessionRecorder>(eng, std::move(recording), recorded);
      // The handlers are installed only for a recording, which must be finished properly; without
      // one the signals keep the effect they had.
      std::signal(SIGINT, AskToQuit);
      std::signal(SIGTERM, AskToQuit);
    }
    eng.LoadScene(0);
    std::unique_ptr<engine::Autoplayer> player;
    if (opt.autoplay) player = std::make_unique<engine::Autoplayer>(eng);

    if (screenshot) {
      // Each pass advances the game by exactly 1/60 s however long it takes, so the default 60
      // frames amount to one second of game time.
      for (int f = 0; f < opt.frames; ++f) {
        window.Poll(eng.Input(), mouse);
        if (player) player->BeforeFrame();
        if (recorder) recorder->BeforeFrame(1.0f / 60.0f);
        eng.Frame(1.0f / 60.0f);
        // Only the last frame is looked at; the others still draw so the camera blend and
        // the particles run as they would on screen.
        renderer.Render(eng, eng.Input().screenWidth, eng.Input().screenHeight, false);
      }
      std::vector<unsigned char> pixels;
      int w = 0, h = 0;
      if (!renderer.ReadPixels(pixels, w, h)) Fail("cannot read the picture back from GL", 1);
      if (!engine::gl::WritePng(opt.screenshot, pixels, w, h, &error)) Fail(error, 1);
      const engine::gl::FrameStats& s = renderer.Stats();
      std::cout << "wrote " << opt.screenshot << " (" << w << "x" << h << ", " << opt.frames << " frames, "
                << s.drawCalls << " draw calls, " << s.instances << " instances in the last frame)\n";
      if (recorder) recorder->Finish();
      return 0;
    }

    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    // Only a loss of the focus pauses (a window that opens without it is not left).
    bool focused = window.Focused();
    while (!window.ShouldClose() && !g_quit) {
      window.Poll(eng.Input(), mouse);
      // Leaving the window pauses the game behind "tap to continue".
      const bool nowFocused = window.Focused();
      // Compares with the previous frame, so the pause comes once at the moment the focus goes and
      // not on each frame without it. The recorder is told as well, because the pause does not
      // come through the polled input.
      if (focused && !nowFocused && !opt.autoplay) {
        hud.Pause();
        if (recorder) recorder->Pause();
      }
      focused = nowFocused;
      const auto now = Clock::now();
      float dt = std::chrono::duration<float>(now - last).count();
      last = now;
      // A stall of 2.5 s becomes a step of 0.1 s, and the rest is dropped, not caught up, because
      // last already holds the real time. The lower bound keeps the step above zero.
      dt = std::min(std::max(dt, 0.0001f), 0.1f);  // a stall (window drag) is not a huge step
      if (player) player->BeforeFrame();
      // Comes after the autoplayer, so its input is in place, and gets the same clamped dt as the
      // engine, so that a replay can repeat the step.
      if (recorder) recorder->BeforeFrame(dt);
      eng.Frame(dt);
      renderer.Render(eng, window.FramebufferWidth(), window.FramebufferHeight(), true);
      window.Swap();
      // Without vsync keep to the game's frame-rate target.
      const int target = eng.TargetFrameRate();
      if (target > 0) {
        const auto due = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / target));
        // Counts from the start of this frame: at a target of 60 the next is due after about 16.7
        // ms. With more than 2 ms left the thread sleeps until 1 ms before that, which leaves room
        // for a late wake-up; with less it goes straight on.
        if (Clock::now() < due - std::chrono::milliseconds(2)) std::this_thread::sleep_until(due - std::chrono::milliseconds(1));
      }
    }
    if (recorder) recorder->Finish();
  } catch (const engine::SceneFileError& e) {
    // Reached when a reload, which reads the scene file again, finds that it no longer loads.
    Fail(e.what());
  }
  return 0;
}
