// The text form of stored values (the browser keeps its progress as text): every int32 and
// every float bit pattern reads back exactly, and text that is not ours is refused.
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "engine/core/stored_value.h"

namespace {

TEST(StoredValueText, EveryValueReadsBackExactly) {
  for (int32_t i : {0, 1, -1, 42, -42, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}) {
    const auto back = engine::StoredValueFromText(engine::StoredValueText({false, i, 0}));
    ASSERT_TRUE(back) << i;
    EXPECT_FALSE(back->isFloat);
    EXPECT_EQ(back->intValue, i);
  }
  const float floats[] = {0.0f, -0.0f, 0.1f, 4.2f, -3.5f, 1e-45f, std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                          engine::FloatFromBits(0xffc00001u)};
  for (float f : floats) {
    const auto back = engine::StoredValueFromText(engine::StoredValueText({true, 0, f}));
    ASSERT_TRUE(back) << f;
    EXPECT_TRUE(back->isFloat);
    EXPECT_EQ(engine::FloatBits(back->floatValue), engine::FloatBits(f)) << f;
  }
  EXPECT_EQ(engine::StoredValueText({true, 0, 1.0f}), "f:3f800000");
  EXPECT_EQ(engine::StoredValueText({false, -42, 0}), "i:-42");
}

TEST(StoredValueText, TextThatIsNotOursIsRefused) {
  const char* bad[] = {"",          "i:",         "f:",        "x:1",      "i:1.5",     "i: 1",       "i:+1",
                       "i:2147483648", "i:-2147483649", "i:99999999999", "f:3f80000", "f:3f8000000", "f:0x3f8000",
                       "f:-3f80000", "f:3f80000g", "42",        "i-42",     "{\"a\":1}"};
  for (const char* text : bad) EXPECT_FALSE(engine::StoredValueFromText(text)) << text;
}

}  // namespace
