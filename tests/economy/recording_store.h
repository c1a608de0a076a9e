#pragma once
// A store that keeps its entries in memory and writes down every call made to it, so tests
// can check what was written, in which order, and that nothing else was.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/store.h"

namespace econtest {

class RecordingStore : public host::KeyValueStore {
 public:
  using Value = std::variant<int32_t, float>;

  bool Contains(std::string_view key) override { return entries.count(std::string(key)) != 0; }
  int32_t ReadInt(std::string_view key) override {
    auto it = entries.find(std::string(key));
    return it == entries.end() ? 0 : std::get<int32_t>(it->second);
  }
  float ReadFloat(std::string_view key) override {
    auto it = entries.find(std::string(key));
    return it == entries.end() ? 0.0f : std::get<float>(it->second);
  }
  void WriteInt(std::string_view key, int32_t value) override {
    entries[std::string(key)] = value;
    writes.push_back("int " + std::string(key) + "=" + std::to_string(value));
  }
  void WriteFloat(std::string_view key, float value) override {
    entries[std::string(key)] = value;
    writes.push_back("float " + std::string(key));
    floatWrites.push_back(value);
  }

  float Float(const std::string& key) const { return std::get<float>(entries.at(key)); }
  int32_t Int(const std::string& key) const { return std::get<int32_t>(entries.at(key)); }

  std::map<std::string, Value> entries;
  std::vector<std::string> writes;   // "int Key=value" or "float Key", in call order
  std::vector<float> floatWrites;    // the values of the float writes, in order
};

}  // namespace econtest
