#pragma once
// The shortest text of a float: the fewest significant digits that read back as the same
// float, in fixed or scientific notation, whichever is shorter (fixed on a tie): "0.125",
// "100", "1e-07", "-0", "inf", "nan". This is std::to_chars's plain form, written out so
// every target prints exactly the same text (the browser's C++ library has no float
// to_chars).
#include <string>

namespace engine {

std::string ShortestFloat(float value);

}  // namespace engine
