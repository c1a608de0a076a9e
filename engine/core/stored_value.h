#pragma once
// How every store reads a float entry as an integer: truncated toward zero, 0 for NaN,
// clamped to the int32 range.
#include <cmath>
#include <cstdint>
#include <limits>

namespace engine {

inline int32_t StoredFloatToInt(float f) {
  if (std::isnan(f)) return 0;
  if (f >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (f < -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(f);
}

}  // namespace engine
