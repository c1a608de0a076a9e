/*
 * Stores and finds named floats by scanning a list from the front; setting a known name overwrites
 * its entry, so each name appears once.
 */
#include "host/render.h"

namespace host {

void MaterialPropertyBlock::SetFloat(std::string_view name, float value) {
  for (auto& [key, v] : floats_) {
    if (key == name) {
      v = value;
      return;
    }
  }
  floats_.emplace_back(std::string(name), value);
}

bool MaterialPropertyBlock::GetFloat(std::string_view name, float& value) const {
  for (const auto& [key, v] : floats_) {
    if (key == name) {
      value = v;
      return true;
    }
  }
  return false;
}

}  // namespace host
