// The game in a browser: the embedded default world on the page's canvas through WebGL 2,
// steered by the first finger (or the mouse), with progress kept in the browser's
// localStorage. The page (web/loader.js) downloads this program and its data, shows a
// loading bar until the first frame is drawn, and reads the player's progress through
// digger_state_json(). One tab at a time saves progress (engine/web/tab_lock.h); a second
// tab plays without saving and says so until the first one closes. Page options: "?autoplay" lets the built-in player steer,
// "?samples=N" sets the multisampling (0 to 8, default 4), "?fps" shows the frame counter,
// "?record" records the session for digsim --replay (engine/web/page_recording.h).
// The canvas draws within a pixel budget, and while frames stay slow the picture steps down
// (multisampling first, then the scene's resolution; the overlay stays sharp) and back up
// once they are fast again.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/autoplay/autoplayer.h"
#include "engine/core/engine.h"
#include "engine/core/field_read.h"
#include "engine/gl/gl_renderer.h"
#include "engine/render/frame_quality.h"
#include "engine/scenefile/field_json.h"
#include "engine/scenefile/inspectors.h"
#include "engine/scenefile/scene_loader.h"
#include "engine/web/browser_page.h"
#include "engine/web/local_storage_settings.h"
#include "engine/web/local_storage_store.h"
#include "engine/web/page_recording.h"
#include "engine/web/tab_lock.h"
#include "engine/ui/store_notice.h"
#include "engine/ui/player_hud.h"
#include "host/services.h"

// clang-format off
EM_JS(void, digger_first_frame_shown, (), {
  if (typeof Module["firstFrameShown"] === "function") Module["firstFrameShown"]();
});

// A page option from the address ("?autoplay&samples=2"): its value, "" for a bare name,
// null when absent.
EM_JS(char*, digger_page_option, (const char* name), {
  var v = new URLSearchParams(location.search).get(UTF8ToString(name));
  if (v === null) return 0;
  var size = lengthBytesUTF8(v) + 1;
  var out = _malloc(size);
  stringToUTF8(v, out, size);
  return out;
});

EM_JS(void, digger_show_failure, (const char* text), {
  if (typeof Module["onAbort"] === "function") Module["onAbort"](UTF8ToString(text));
});
// clang-format on

namespace {

struct Game {
  engine::Engine engine;
  std::unique_ptr<engine::web::BrowserPage> page;
  engine::gl::GlRenderer renderer;
  std::unique_ptr<engine::Autoplayer> player;
  std::unique_ptr<engine::record::SessionRecorder> recorder;
  bool record = false;  // ?record: the recorder starts with the store, before the scene
  uint64_t seed = 0;
  engine::ui::PlayerHud* hud = nullptr;
  engine::web::LocalStorageStore* store = nullptr;
  bool started = false;       // the tab lock has answered and the scene runs
  bool otherTabPlays = false;  // started without the lock: waiting for it
  bool autoplay = false;
  std::unique_ptr<engine::render::FrameQuality> quality;  // steps the picture down on a slow phone
  double lastMs = 0;
  bool shown = false;
  std::string state;  // the last answer of digger_state_json, kept alive for the caller
};

Game* g_game = nullptr;

bool PageOption(const char* name, std::string& value) {
  char* v = digger_page_option(name);
  if (!v) return false;
  value = v;
  std::free(v);
  return true;
}

void Fail(const std::string& message) {
  engine::web::ConsoleLine("digger: " + message, true);
  digger_show_failure(message.c_str());
}

// Starts the game once the browser has said whether this tab holds the tab lock: the store
// writes only with it. False when the scene cannot be loaded.
bool Start(Game& game, bool holdsLock) {
  auto store = engine::web::LocalStorageStore::Open(
      [](std::string_view line) { engine::web::ConsoleLine(line, true); }, holdsLock);
  game.store = store.get();
  if (game.record) {
    engine::record::SessionStart recorded;
    recorded.program = "web";
    recorded.embeddedScene = "default_world.json";
    recorded.seed = game.seed;
    recorded.hud = true;
    for (const auto& [key, e] : store->Entries()) recorded.store.push_back({key, e.isFloat, e.intValue, e.floatValue});
    game.recorder =
        std::make_unique<engine::record::SessionRecorder>(game.engine, engine::web::OpenPageRecording(), recorded);
    engine::record::SessionRecorder* recorder = game.recorder.get();
    engine::web::SetPageRecordingClosing([recorder] { return recorder->Closing(); });
  }
  game.engine.SetStore(std::move(store));
  try {
    game.engine.LoadScene(0);
  } catch (const std::exception& e) {
    Fail(e.what());
    emscripten_cancel_main_loop();
    return false;
  }
  if (game.autoplay) game.player = std::make_unique<engine::Autoplayer>(game.engine);
  game.started = true;
  game.otherTabPlays = !holdsLock;
  return true;
}

void Frame(void* arg) {
  Game& game = *static_cast<Game*>(arg);
  bool reloaded = false;
  if (!game.started) {
    const engine::web::TabLock lock = engine::web::TabLockState();
    if (lock == engine::web::TabLock::Pending || !Start(game, lock == engine::web::TabLock::Held)) return;
    game.lastMs = emscripten_get_now();
  } else if (game.otherTabPlays && engine::web::TabLockState() == engine::web::TabLock::Held) {
    // The other tab has closed: play on from what it saved.
    game.otherTabPlays = false;
    game.store->TakeOver();
    game.engine.RequestReload();
    reloaded = true;
  }
  const double nowMs = emscripten_get_now();
  const float wall = static_cast<float>((nowMs - game.lastMs) / 1000.0);
  // A hidden tab gets no frames; coming back is one clamped step, not a jump.
  const float dt = std::clamp(wall, 0.0001f, 0.1f);
  game.lastMs = nowMs;
  if (game.shown && game.quality->Record(wall)) {
    const engine::render::FrameQuality::Level level = game.quality->Current();
    game.renderer.SetQuality(level.samples, level.scale);
  }
  game.page->BeginFrame();
  // Leaving the tab or the window pauses the game behind "tap to continue".
  if (game.page->TakeLeft() && !game.player) {
    game.hud->Pause();
    if (game.recorder) game.recorder->Pause();
  }
  if (auto* ui = game.engine.Find<engine::ui::UiSystem>()) {
    ui->SetSafeInsets(game.page->SafeArea());
    ui->SetMinTouchPixels(static_cast<float>(44 * game.page->PixelRatio()));
  }
  if (game.player) game.player->BeforeFrame();
  if (game.recorder) game.recorder->BeforeFrame(dt);
  game.engine.Frame(dt);
  // The built-in player knows the scene's objects: it starts afresh with the new scene.
  if (reloaded && game.player) game.player = std::make_unique<engine::Autoplayer>(game.engine);
  game.renderer.Render(game.engine, game.page->Width(), game.page->Height(), true);
  if (!game.shown) {
    game.shown = true;
    digger_first_frame_shown();
  }
}

}  // namespace

// The player's progress for the page and its tests, as JSON: the frame count and scaled
// time, the screen in device pixels, the picture's quality level, the joystick's radius,
// the pointer, the notice shown while progress is not being saved ("" when it is), and the
// "progress" view (digger, money, stones, level, market, nearest piece).
extern "C" EMSCRIPTEN_KEEPALIVE const char* digger_state_json() {
  if (!g_game || !g_game->started) return "null";
  engine::Engine& e = g_game->engine;
  nlohmann::json out = engine::FindInspector("progress")(e);
  out["frame"] = e.FrameCount();
  out["time"] = e.Now();
  out["screen"] = {{"width", g_game->page->Width()}, {"height", g_game->page->Height()}};
  host::Component* controller = nullptr;
  e.CurrentScene().ForEach([&](host::SceneObject& o) {
    if (controller || o.IsTemplate()) return;
    for (host::Component* c : o.Components())
      if (c->TypeName() == "PlayerController") controller = c;
  });
  const engine::render::FrameQuality::Level quality = g_game->quality->Current();
  out["quality"] = {{"samples", quality.samples}, {"scale", engine::FloatJson(quality.scale)}};
  out["joystickRadius"] = engine::FloatJson(engine::fields::ReadFloat(controller, {"_joystickBorder"}));
  const engine::InputState& in = e.Input();
  out["pointer"] = {{"down", in.pointerDown}, {"x", engine::FloatJson(in.pointerPosition.x)},
                    {"y", engine::FloatJson(in.pointerPosition.y)}};
  out["hud"] = engine::FindInspector("hud")(e);
  const auto* notice = e.Find<engine::ui::StoreNotice>();
  out["notice"] = notice ? notice->Text() : "";
  g_game->state = out.dump();
  return g_game->state.c_str();
}

int main() {
  auto* game = new Game();  // lives as long as the page
  game->engine.SetLogSink([](std::string_view line) { engine::web::DebugLine(line); });
  game->engine.SetAnalytics(std::make_unique<engine::web::ConsoleAnalytics>());
  game->seed = static_cast<uint64_t>(emscripten_get_now() * 1000.0) ^
               static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  host::random::Seed(game->seed);

  EmscriptenWebGLContextAttributes attrs;
  emscripten_webgl_init_context_attributes(&attrs);
  attrs.majorVersion = 2;
  attrs.minorVersion = 0;
  attrs.alpha = EM_FALSE;
  attrs.depth = EM_FALSE;  // the renderer draws into its own framebuffer and copies it over
  attrs.stencil = EM_FALSE;
  attrs.antialias = EM_FALSE;
  attrs.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
  const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context("#canvas", &attrs);
  if (context <= 0) {
    Fail("this browser cannot give the game a WebGL 2 context");
    return 1;
  }
  emscripten_webgl_make_context_current(context);

  int samples = 4;
  std::string option;
  if (PageOption("samples", option)) samples = std::clamp(std::atoi(option.c_str()), 0, 8);
  std::string error;
  if (!game->renderer.Init(samples, &error)) {
    Fail(error);
    return 1;
  }
  if (!error.empty()) engine::web::ConsoleLine("digger: " + error + " (text is left out)", true);
  game->quality = std::make_unique<engine::render::FrameQuality>(samples);

  // The player's HUD, its settings in localStorage under their own prefix.
  engine::ui::PlayerHudOptions hudOptions;
  hudOptions.showFps = PageOption("fps", option);
  auto hud = std::make_unique<engine::ui::PlayerHud>(std::make_unique<engine::web::LocalStorageSettings>(), hudOptions);
  game->hud = hud.get();
  game->engine.AddSubsystem(std::move(hud));
  game->hud->OnSettingsChanged([](const engine::ui::PlayerSettings& settings) {
    // The place for the audio's mute (settings.sound) and for letting navigator.vibrate
    // buzz or not (settings.vibration).
    (void)settings;
  });
  game->hud->OnEvent([](engine::ui::HudEvent event) {
    // The place for the "refused" sound (HudEvent::Refused) and the buzz on a sale, an
    // unlock and an upgrade (Sale, Unlocked, Upgraded), when the settings allow.
    (void)event;
  });

  // The screen size is in place before the first frame: the joystick takes its radius from it.
  game->page = std::make_unique<engine::web::BrowserPage>(game->engine.Input());
  game->engine.AddSceneSource([] { return engine::LoadEmbeddedScene("default_world.json"); });
  game->autoplay = PageOption("autoplay", option);
  game->record = PageOption("record", option);
  // The store and the scene wait for the tab lock's answer (the first frames).
  engine::web::RequestTabLock();
  g_game = game;
  game->lastMs = emscripten_get_now();
  emscripten_set_main_loop_arg(Frame, game, 0, EM_TRUE);
  return 0;
}
