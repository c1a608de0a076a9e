#pragma once
// The sound files of content/sounds/, compiled into the binaries (cmake/embed_sounds.cmake).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine::audio {

struct EmbeddedSoundFile {
  const char* name;  // file name without ".wav": "sale"
  const uint8_t* data;
  size_t size;
};

const std::vector<EmbeddedSoundFile>& EmbeddedSoundFiles();

}  // namespace engine::audio
