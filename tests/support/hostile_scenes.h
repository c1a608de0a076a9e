#pragma once
// Generators of big hostile scene files, so tests make them rather than keep megabytes.
#include <string>

// Templates T0..T(n-1), one a line; each has `children` children that instance the next
// (the last has plain children).
inline std::string TemplateLadder(int n, int children) {
  std::string text = "{\"templates\": [\n";
  for (int k = 0; k < n; ++k) {
    text += "{\"name\": \"T" + std::to_string(k) + "\", \"children\": [";
    for (int c = 0; c < children; ++c) {
      text += c ? ", " : "";
      text += "{\"name\": \"C" + std::to_string(c) + "\"";
      if (k + 1 < n) text += ", \"instance\": \"T" + std::to_string(k + 1) + "\"";
      text += "}";
    }
    text += k + 1 < n ? "]},\n" : "]}\n";
  }
  return text + "]}";
}

// Objects nested `depth` deep, each the only child of the one above.
inline std::string Nested(int depth, const std::string& innermost) {
  std::string text;
  for (int k = 0; k < depth - 1; ++k) text += "{\"name\": \"N\", \"children\": [";
  text += innermost;
  for (int k = 0; k < depth - 1; ++k) text += "]}";
  return text;
}
