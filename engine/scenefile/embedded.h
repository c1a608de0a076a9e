#pragma once
// Scenes compiled into the binaries from content/embedded/.
#include <cstddef>
#include <string_view>
#include <vector>

namespace engine {

struct EmbeddedScene {
  const char* name;  // file name, "default_world.json"
  const char* text;
  size_t size;
  std::string_view Text() const { return {text, size}; }
};

const std::vector<EmbeddedScene>& EmbeddedScenes();

}  // namespace engine
