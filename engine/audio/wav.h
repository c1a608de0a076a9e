#pragma once
// Mono WAV files: 16-bit PCM or 8-bit mu-law (our sounds) read from memory (the embedded
// sounds, tests), 16-bit PCM written as a stream (digsim --audio-out), so a long recording
// needs no memory of its own.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace engine::audio {

struct PcmSound {
  int rate = 0;
  std::vector<int16_t> samples;
};

// Reads a RIFF/WAVE file of mono 16-bit PCM or 8-bit mu-law into 16-bit samples. False, with
// a one-line reason, for anything else.
bool ParseWav(const uint8_t* data, size_t size, PcmSound& out, std::string* error);
bool ReadWavFile(const std::string& path, PcmSound& out, std::string* error);

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();  // closes
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Creates the file with an empty data chunk; false with a reason when it cannot be made.
  bool Open(const std::string& path, int rate, std::string* error);
  // Appends samples in [-1, 1]; anything beyond is clipped to full scale.
  void Append(const float* samples, int count);
  // Writes the chunk sizes and closes; false when a write failed on the way.
  bool Close();
  bool IsOpen() const { return file_ != nullptr; }
  int64_t SamplesWritten() const { return written_; }

 private:
  std::FILE* file_ = nullptr;
  int rate_ = 0;
  int64_t written_ = 0;
  bool failed_ = false;
};

}  // namespace engine::audio
