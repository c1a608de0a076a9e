/*
 * Turns a stored value into a short tagged text and back. The writer picks the tag from isFloat;
 * the reader accepts a strict form and gives nullopt for the rest, so a value it returns was read
 * in full.
 */
#include "engine/core/stored_value.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace engine {

std::string StoredValueText(const StoredValue& v) {
  char text[24];
  if (v.isFloat) {
    std::snprintf(text, sizeof text, "f:%08" PRIx32, FloatBits(v.floatValue));
  } else {
    std::snprintf(text, sizeof text, "i:%" PRId32, v.intValue);
  }
  return text;
}

std::optional<StoredValue> StoredValueFromText(std::string_view text) {
  // At least one character after the colon, so body[0] below exists.
  if (text.size() < 3 || text[1] != ':') return std::nullopt;
  const std::string_view body = text.substr(2);
  auto all = [](std::string_view s, int (*is)(int)) {
    for (char c : s)
      if (!is(static_cast<unsigned char>(c))) return false;
    return !s.empty();
  };
  StoredValue v;
  if (text[0] == 'i') {
    const std::string_view digits = body[0] == '-' ? body.substr(1) : body;
    // Ten digits at most keep strtoll from overflowing; the range test then refuses 2147483648 but
    // takes -2147483648. A lone "-" leaves no digits and fails, as does "+5".
    if (digits.size() > 10 || !all(digits, std::isdigit)) return std::nullopt;
    const long long n = std::strtoll(std::string(body).c_str(), nullptr, 10);
    if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) return std::nullopt;
    v.intValue = static_cast<int32_t>(n);
  } else if (text[0] == 'f') {
    if (body.size() != 8 || !all(body, std::isxdigit)) return std::nullopt;
    v.isFloat = true;
    v.floatValue = FloatFromBits(static_cast<uint32_t>(std::strtoul(std::string(body).c_str(), nullptr, 16)));
  } else {
    return std::nullopt;
  }
  return v;
}

}  // namespace engine
