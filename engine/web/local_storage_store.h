#pragma once
// The KeyValueStore of the browser: the page's localStorage, one item per key under
// "digger/<key>". An item holds its type and exact 32-bit value as text (StoredValueText:
// "i:-42", or a float's bit pattern "f:3f800000", so every float reads back bit for bit). Entries are read once when the store opens; every write goes straight
// through to localStorage before it returns, as the desktop's store commits each write.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/stored_value.h"
#include "host/store.h"

namespace engine::web {

class LocalStorageStore : public host::KeyValueStore {
 public:
  using Entry = StoredValue;

  // Opens the store over the page's localStorage. Items that are not ours or cannot be read
  // are left alone (and reported); without localStorage (storage turned off) the store
  // keeps values for this visit only and reports that once.
  static std::unique_ptr<LocalStorageStore> Open(std::function<void(std::string_view)> errorSink);

  bool Contains(std::string_view key) override;
  // Conversions as the desktop store: an int read as a float is converted, a float read as
  // an int is truncated toward zero (0 for NaN, clamped to the int32 range).
  int32_t ReadInt(std::string_view key) override;
  float ReadFloat(std::string_view key) override;
  void WriteInt(std::string_view key, int32_t value) override;
  void WriteFloat(std::string_view key, float value) override;

  const std::map<std::string, Entry, std::less<>>& Entries() const { return entries_; }

  static constexpr std::string_view kPrefix = "digger/";

 private:
  explicit LocalStorageStore(std::function<void(std::string_view)> errorSink) : errorSink_(std::move(errorSink)) {}
  void Put(std::string_view key, Entry e);

  std::map<std::string, Entry, std::less<>> entries_;
  std::function<void(std::string_view)> errorSink_;
  bool persistent_ = true;
};

}  // namespace engine::web
