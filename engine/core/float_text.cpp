#include "engine/core/float_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace engine {

std::string ShortestFloat(float value) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (value == 0) return std::signbit(value) ? "-0" : "0";

  // The fewest digits that read back: at each length the correctly rounded text first
  // (printf rounds exactly), then its neighbours one unit up and down, because next to a
  // power of two the float's rounding interval is lopsided and the nearest text can miss it
  // while one a step further lies inside. 9 significant digits always identify a float.
  const double exact = static_cast<double>(value);
  const std::string sign = value < 0 ? "-" : "";
  std::string digits;
  int exponent = 0;
  for (int precision = 0; precision <= 8 && digits.empty(); ++precision) {
    char sci[32];
    std::snprintf(sci, sizeof sci, "%.*e", precision, std::fabs(exact));
    long long mantissa = 0;
    const char* p = sci;
    for (; *p && *p != 'e'; ++p)
      if (*p != '.') mantissa = mantissa * 10 + (*p - '0');
    const int e = std::atoi(p + 1) - precision;  // value = mantissa x 10^e
    double bestError = -1;
    for (long long m : {mantissa, mantissa - 1, mantissa + 1}) {
      if (m <= 0) continue;
      char text[40];
      std::snprintf(text, sizeof text, "%s%llde%d", sign.c_str(), m, e);
      if (std::strtof(text, nullptr) != value) continue;
      const double error = std::fabs(std::strtod(text, nullptr) - exact);
      if (bestError >= 0 && error >= bestError) continue;
      bestError = error;
      digits = std::to_string(m);
      exponent = e + static_cast<int>(digits.size()) - 1;
      if (m == mantissa) break;  // the nearest text reads back: nothing can be closer
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int n = static_cast<int>(digits.size());

  std::string fixed;
  if (exponent >= n - 1) {
    // A whole number: every text of this length reads back, and the exact one is closest.
    char whole[48];
    std::snprintf(whole, sizeof whole, "%.0f", std::fabs(static_cast<double>(value)));
    fixed = whole;
  } else if (exponent < 0) {
    fixed = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  } else {
    fixed = digits.substr(0, static_cast<size_t>(exponent + 1)) + "." + digits.substr(static_cast<size_t>(exponent + 1));
  }
  char exp[16];
  std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  // Appended piece by piece: GCC 12 at -O3 misreads `"." + std::string` as an overlapping copy
  // (a false -Wrestrict).
  std::string scientific = digits.substr(0, 1);
  if (n > 1) scientific.append(".").append(digits, 1);
  scientific += exp;
  return sign + (scientific.size() < fixed.size() ? scientific : fixed);
}

}  // namespace engine
