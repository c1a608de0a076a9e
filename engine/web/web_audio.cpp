#include "engine/web/web_audio.h"

#include <emscripten.h>

#include <string>

// clang-format off
EM_JS(void, digger_audio_install, (), {
  if (!AL.currentCtx) return;
  var ctx = AL.currentCtx.audioCtx;
  var analyser = ctx.createAnalyser();
  analyser.fftSize = 2048;
  AL.currentCtx.gain.connect(analyser);
  var info = { context: ctx, analyser: analyser, started: [] };
  Module["diggerAudio"] = info;
  // The gestures that count as the player's activation; capture, so no handler can hide them.
  var wake = function() { if (!document.hidden && ctx.state === "suspended") ctx.resume(); };
  ["pointerdown", "pointerup", "touchend", "mousedown", "keydown", "click"].forEach(function(type) {
    window.addEventListener(type, wake, { capture: true, passive: true });
  });
  // A hidden tab goes quiet; the sound comes back with the touch that goes on playing.
  document.addEventListener("visibilitychange", function() {
    if (document.hidden && ctx.state === "running") ctx.suspend();
  });
});

EM_JS(int, digger_audio_running, (), {
  var info = Module["diggerAudio"];
  return info && info.context.state === "running" ? 1 : 0;
});

EM_JS(void, digger_audio_started, (const char* name), {
  var info = Module["diggerAudio"];
  if (!info) return;
  info.started.push({ name: UTF8ToString(name), at: performance.now(), time: info.context.currentTime });
  if (info.started.length > 256) info.started.shift();
});

EM_JS(void, digger_vibrate, (int ms), {
  if (typeof navigator.vibrate === "function") navigator.vibrate(ms);
});
// clang-format on

namespace engine::web {

void InstallAudioPage() { digger_audio_install(); }

bool AudioRunning() { return digger_audio_running() != 0; }

void AudioVoiceStarted(std::string_view name) {
  const std::string text(name);
  digger_audio_started(text.c_str());
}

void WebHaptics::Vibrate(int milliseconds) { digger_vibrate(milliseconds); }

}  // namespace engine::web
