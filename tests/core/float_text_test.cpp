// The shortest float text is written out by hand so every target prints the same; natively
// it must agree with std::to_chars's plain form character for character.
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/float_text.h"
#include "engine/core/stored_value.h"

namespace {

std::string ToChars(float f) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  return std::string(buf, r.ptr);
}

TEST(ShortestFloat, NamedCases) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {0.125f, "0.125"}, {100.0f, "100"}, {1e-7f, "1e-07"}, {-0.0f, "-0"}, {0.0f, "0"},
      {4.2f, "4.2"}, {1e10f, "1e+10"}, {123456789.0f, "123456792"}, {0.001f, "0.001"},
      {std::numeric_limits<float>::infinity(), "inf"}, {-std::numeric_limits<float>::infinity(), "-inf"},
      {std::numeric_limits<float>::quiet_NaN(), "nan"}, {std::numeric_limits<float>::max(), "3.4028235e+38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"}, {2147483647.0f, "2147483648"}, {1.2621775e-29f, "1.2621775e-29"},
  };
  for (const Case& c : cases) EXPECT_EQ(engine::ShortestFloat(c.value), c.text) << c.text;
}

TEST(ShortestFloat, AgreesWithToCharsAcrossEveryExponent) {
  // A quarter of a million bit patterns spread over all exponents and both signs, plus every
  // power of two and its neighbours (where the gap below is half the gap above).
  int checked = 0;
  for (uint64_t b = 0; b <= 0xffffffffull; b += 16411) {
    const float f = engine::FloatFromBits(static_cast<uint32_t>(b));
    if (f != f) continue;
    ASSERT_EQ(engine::ShortestFloat(f), ToChars(f)) << "bits " << b;
    ++checked;
  }
  for (uint32_t e = 0; e < 255; ++e)
    for (int d = -2; d <= 2; ++d) {
      const float f = engine::FloatFromBits((e << 23) + static_cast<uint32_t>(d + 2) - 2u);
      if (f != f) continue;
      ASSERT_EQ(engine::ShortestFloat(f), ToChars(f)) << "exponent " << e << " offset " << d;
    }
  EXPECT_GT(checked, 250000);
}

}  // namespace
