#pragma once
// What the stores share about their values: how a float entry reads as an integer, and the
// text form of an entry for stores that keep text (the browser's localStorage).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// A float and its bit pattern, the form stores keep floats in so every one reads back exactly.
inline uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

inline float FloatFromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// One stored value: an integer or a 32-bit float.
struct StoredValue {
  bool isFloat = false;
  int32_t intValue = 0;
  float floatValue = 0;
};

// "i:-42" for an integer, "f:3f800000" for a float's bit pattern, so every float (-0, NaN,
// any fraction) reads back bit for bit.
std::string StoredValueText(const StoredValue& v);
// nullopt for text that is not such a value (another program's item, a damaged one).
std::optional<StoredValue> StoredValueFromText(std::string_view text);

// A float entry read as an integer: truncated toward zero, 0 for NaN, clamped to the int32
// range.
inline int32_t StoredFloatToInt(float f) {
  if (std::isnan(f)) return 0;
  if (f >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (f < -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(f);
}

}  // namespace engine
