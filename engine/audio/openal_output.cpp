/*
 * Plays the bank by pairing each mixer slot with one OpenAL source and each bank index with one
 * buffer. Open does the slow work once; after that a voice start only points its source at another
 * buffer and sets gain, pitch and looping. The calls act on the context that Open made current,
 * and the destructor takes everything down in the reverse order.
 */
#include "engine/audio/openal_output.h"

#include <AL/al.h>
#include <AL/alc.h>

#ifdef __EMSCRIPTEN__
#include "engine/web/web_audio.h"
#endif

namespace engine::audio {

std::unique_ptr<OpenAlOutput> OpenAlOutput::Open(const SoundBank& bank, std::string* error) {
  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device) {
    if (error) *error = "no sound device (OpenAL found none); playing without sound";
    return nullptr;
  }
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (!context || !alcMakeContextCurrent(context)) {
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    if (error) *error = "the sound device gave no OpenAL context; playing without sound";
    return nullptr;
  }
  // From here the object owns device and context, so an early return frees them through the
  // destructor; the failures above had to do it by hand.
  std::unique_ptr<OpenAlOutput> out(new OpenAlOutput());
  out->device_ = device;
  out->context_ = context;
  // OpenAL keeps the first error until it is read. Clearing it here lets the one check after the
  // sources cover just this setup.
  alGetError();
  out->buffers_.assign(static_cast<size_t>(kBankSize), 0);
  alGenBuffers(kBankSize, out->buffers_.data());
  for (int i = 0; i < kBankSize; ++i) {
    const std::vector<int16_t>& pcm = bank.Pcm(i);
    const Clip& clip = bank.Clips()[static_cast<size_t>(i)];
    // A silent sound keeps its empty buffer, so buffer numbers still match bank indices.
    if (pcm.empty()) continue;
    alBufferData(out->buffers_[static_cast<size_t>(i)], AL_FORMAT_MONO16, pcm.data(),
                 static_cast<ALsizei>(pcm.size() * sizeof(int16_t)), clip.rate);
  }
  alGenSources(static_cast<ALsizei>(out->sources_.size()), out->sources_.data());
  for (unsigned source : out->sources_) {
    // Flat sound: every voice sits on the listener, no distance or panning.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0, 0, 0);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0);
  }
  if (const ALenum e = alGetError(); e != AL_NO_ERROR) {
    if (error) *error = "OpenAL refused the sounds (error " + std::to_string(e) + "); playing without sound";
    return nullptr;
  }
#ifdef __EMSCRIPTEN__
  web::InstallAudioPage();
#endif
  return out;
}

OpenAlOutput::~OpenAlOutput() {
  if (!context_) return;
  // Sources go first because a buffer still attached to one cannot be deleted; likewise the
  // context must go before its device.
  alSourceStopv(static_cast<ALsizei>(sources_.size()), sources_.data());
  alDeleteSources(static_cast<ALsizei>(sources_.size()), sources_.data());
  alDeleteBuffers(static_cast<ALsizei>(buffers_.size()), buffers_.data());
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(static_cast<ALCcontext*>(context_));
  alcCloseDevice(static_cast<ALCdevice*>(device_));
}

void OpenAlOutput::VoiceStarted(int slot, int sound, float gain, float pitch, bool loop) {
  if (slot < 0 || static_cast<size_t>(slot) >= sources_.size()) return;
#ifdef __EMSCRIPTEN__
  // Before the first touch the browser holds the sound back; one-shots started then would
  // all burst out at that touch. The loop waits and starts with it.
  if (!loop && !web::AudioRunning()) return;
#endif
  const unsigned source = sources_[static_cast<size_t>(slot)];
  // A playing source refuses a new buffer, so the slot's previous sound is cut off first.
  alSourceStop(source);
  alSourcei(source, AL_BUFFER, static_cast<ALint>(buffers_[static_cast<size_t>(sound)]));
  alSourcef(source, AL_GAIN, gain);
  alSourcef(source, AL_PITCH, pitch);
  alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  alSourcePlay(source);
#ifdef __EMSCRIPTEN__
  web::AudioVoiceStarted(InfoOf(sound).name);
#endif
}

void OpenAlOutput::VoiceStopped(int slot) {
  if (slot < 0 || static_cast<size_t>(slot) >= sources_.size()) return;
  alSourceStop(sources_[static_cast<size_t>(slot)]);
}

// The listener's gain scales every source, so muted voices keep running and are heard mid-sound
// when unmuted.
void OpenAlOutput::SetMuted(bool muted) { alListenerf(AL_GAIN, muted ? 0.0f : 1.0f); }

}  // namespace engine::audio
