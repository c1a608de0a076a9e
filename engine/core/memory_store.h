#pragma once
// A KeyValueStore held in memory: the default store of an Engine, and the store of tests.
// It reads like the SQLite store: an integer entry read as a float is converted, a float
// entry read as an integer is truncated toward zero (0 for NaN, clamped to the int32 range).
// Every write is also recorded, so tests can check what was written and how often.
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/stored_value.h"
#include "host/store.h"

namespace engine {

class MemoryStore : public host::KeyValueStore {
 public:
  struct Entry {
    bool isFloat = false;
    int32_t intValue = 0;
    float floatValue = 0;
  };
  struct Write {
    std::string key;
    Entry value;
  };

  bool Contains(std::string_view key) override { return entries_.find(key) != entries_.end(); }

  int32_t ReadInt(std::string_view key) override {
    auto it = entries_.find(key);
    if (it == entries_.end()) return 0;
    if (!it->second.isFloat) return it->second.intValue;
    return StoredFloatToInt(it->second.floatValue);
  }

  float ReadFloat(std::string_view key) override {
    auto it = entries_.find(key);
    if (it == entries_.end()) return 0;
    return it->second.isFloat ? it->second.floatValue : static_cast<float>(it->second.intValue);
  }

  void WriteInt(std::string_view key, int32_t value) override { Put(key, Entry{false, value, 0}); }
  void WriteFloat(std::string_view key, float value) override { Put(key, Entry{true, 0, value}); }

  // Every write in order, since construction or the last ClearWrites().
  const std::vector<Write>& Writes() const { return writes_; }
  void ClearWrites() { writes_.clear(); }
  const std::map<std::string, Entry, std::less<>>& Entries() const { return entries_; }

 private:
  void Put(std::string_view key, Entry e) {
    auto it = entries_.find(key);
    if (it == entries_.end()) entries_.emplace(std::string(key), e);
    else it->second = e;
    writes_.push_back(Write{std::string(key), e});
  }

  std::map<std::string, Entry, std::less<>> entries_;
  std::vector<Write> writes_;
};

}  // namespace engine
