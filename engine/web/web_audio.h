#pragma once
// The browser's side of sound and touch feedback.
//
// Browsers let a page make sound only after the player has touched it: the OpenAL context is
// made suspended, and the first touch (or click, or key) lets it run. A hidden tab goes quiet
// until the next touch after it is shown again (the one that ends the game's pause). The page can look at the sound through Module.diggerAudio:
// { context, analyser (the whole mix passes through it), started: [{name, at, time}] (the last
// voices started, at performance.now() and at the context's currentTime) }.
#include <string_view>

#include "engine/audio/audio_system.h"

namespace engine::web {

// Hooks the page's gestures and visibility to the OpenAL context; call once it exists.
void InstallAudioPage();
// The audio context runs (the page has been touched and is visible).
bool AudioRunning();
// Notes a voice started, for the page's tests.
void AudioVoiceStarted(std::string_view name);

// navigator.vibrate, where the browser has it.
class WebHaptics : public audio::Haptics {
 public:
  void Vibrate(int milliseconds) override;
};

}  // namespace engine::web
