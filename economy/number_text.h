#pragma once
// Whole-number conversions shared by the money, stone, level and price labels: a float is
// truncated toward zero to a 32-bit integer, saturating at the integer's range (and 0 for a
// NaN) so a huge balance never turns into an undefined conversion.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "host/services.h"

namespace game {

inline int32_t TruncToInt(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4), saturating.
inline int32_t RoundHalfEvenToInt(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  // Explicit rather than std::nearbyint so the result never depends on the rounding mode.
  float floor = std::floor(value);
  float diff = value - floor;
  int64_t whole = static_cast<int64_t>(floor);
  if (diff > 0.5f || (diff == 0.5f && (whole % 2 != 0))) ++whole;
  if (whole > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(whole);
}

// A float shown on a label: truncated toward zero, plain decimal digits, "-" when negative.
inline std::string WholeLabel(float value) { return host::FormatInt(TruncToInt(value)); }

}  // namespace game
