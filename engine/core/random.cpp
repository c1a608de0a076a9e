#include "engine/core/random.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
uint64_t SplitMix64(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
constexpr uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void Random::Seed(uint64_t seed) {
  uint64_t state = seed;
  for (uint64_t& word : s_) word = SplitMix64(state);
}

uint64_t Random::Next() {
  const uint64_t result = Rotl(s_[1] * 5, 7) * 9;
  const uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 45);
  return result;
}

float Random::Value() {
  // 24 bits map onto the floats k / (2^24 - 1): 0 and 1 are both reachable.
  const uint32_t bits = static_cast<uint32_t>(Next() >> 40);
  return static_cast<float>(bits) / 16777215.0f;
}

float Random::Range(float lo, float hi) {
  const float t = Value();
  const float r = lo + (hi - lo) * t;
  // Rounding of the product may step just outside the bounds; keep the result inside.
  return std::clamp(r, std::min(lo, hi), std::max(lo, hi));
}

int Random::Range(int lo, int hi) {
  if (hi <= lo) return lo;
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - static_cast<int64_t>(lo));
  // Reject the few lowest values so every remainder is equally likely.
  const uint64_t reject = (0 - span) % span;  // 2^64 mod span
  uint64_t x = Next();
  while (x < reject) x = Next();
  return static_cast<int>(static_cast<int64_t>(lo) + static_cast<int64_t>(x % span));
}

host::Vec3 Random::InsideUnitSphere() {
  for (;;) {
    const host::Vec3 v{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
    if (v.SqrMagnitude() <= 1.0f) return v;
  }
}

Random& GlobalRandom() {
  static Random random(0);
  return random;
}

}  // namespace engine
