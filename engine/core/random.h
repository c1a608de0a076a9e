#pragma once
// The host's random numbers: xoshiro256** seeded through splitmix64, with our own
// distributions, so one seed gives the same numbers on every platform and compiler.
#include <cstdint>

#include "host/math.h"

namespace engine {

class Random {
 public:
  explicit Random(uint64_t seed = 0) { Seed(seed); }

  void Seed(uint64_t seed);
  uint64_t Next();  // 64 uniform bits

  // [0, 1], both bounds included (24 bits of resolution, the precision of a float there).
  float Value();
  // Between lo and hi, both included; the bounds may come in either order.
  float Range(float lo, float hi);
  // lo included, hi excluded, every value equally likely; lo when hi <= lo.
  int Range(int lo, int hi);
  // Uniform over the volume of the unit ball (rejection from the enclosing cube).
  host::Vec3 InsideUnitSphere();

 private:
  uint64_t s_[4] = {};
};

// The generator behind host::random.
Random& GlobalRandom();

}  // namespace engine
