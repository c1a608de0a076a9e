#pragma once
// The persisted store of integer and float values under text keys.
#include <cstdint>
#include <string_view>

namespace host {

class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;
  virtual bool Contains(std::string_view key) = 0;
  virtual int32_t ReadInt(std::string_view key) = 0;  // 0 when absent
  virtual float ReadFloat(std::string_view key) = 0;  // 0 when absent
  virtual void WriteInt(std::string_view key, int32_t value) = 0;
  virtual void WriteFloat(std::string_view key, float value) = 0;
};

// The store of the running game.
KeyValueStore& Store();

}  // namespace host
