#pragma once
// The KeyValueStore of the browser: the page's localStorage, one item per key under
// "digger/<key>". An item holds its type and exact 32-bit value as text (StoredValueText:
// "i:-42", or a float's bit pattern "f:3f800000", so every float reads back bit for bit).
// Entries are read once when the store opens; every write goes straight through to
// localStorage before it returns, as the desktop's store commits each write.
//
// When storage refuses a write (full: QuotaExceededError), the value is kept, later writes
// wait behind it, and Retry writes them all at once through a journal item
// ("digger/.unsaved", read back at open), so storage only ever holds a state the game went
// through. A reserve item ("digger/.reserve", a few KB) is given up the first time storage
// is full, so the write that found it full (the money of a sale whose stones were already
// saved, say) still lands. Storage that is turned off (private windows) keeps progress for
// this visit only. A tab that does not hold the game's tab lock reads but never writes.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/stored_value.h"
#include "engine/store/store_status.h"
#include "host/store.h"

namespace engine::web {

class LocalStorageStore : public host::KeyValueStore, public StoreStatus {
 public:
  using Entry = StoredValue;

  // Opens the store over the page's localStorage. Items that are not ours or cannot be read
  // are left alone (and reported). `writable` false: the game is open in another tab, which
  // owns the storage; this one keeps its values in memory until TakeOver.
  static std::unique_ptr<LocalStorageStore> Open(std::function<void(std::string_view)> errorSink, bool writable = true);

  bool Contains(std::string_view key) override;
  // Conversions as the desktop store: an int read as a float is converted, a float read as
  // an int is truncated toward zero (0 for NaN, clamped to the int32 range).
  int32_t ReadInt(std::string_view key) override;
  float ReadFloat(std::string_view key) override;
  void WriteInt(std::string_view key, int32_t value) override;
  void WriteFloat(std::string_view key, float value) override;

  void Retry() override;
  const std::string& Problem() const override { return problem_; }
  uint64_t FailedWrites() const override { return failedWrites_; }
  size_t UnsavedValues() const override { return unsaved_.size(); }

  // The other tab has gone: read storage afresh (what it saved), forget this tab's values,
  // and write from now on. The caller restarts the scene so the game reads them.
  void TakeOver();

  const std::map<std::string, Entry, std::less<>>& Entries() const { return entries_; }

  static constexpr std::string_view kPrefix = "digger/";

 private:
  explicit LocalStorageStore(std::function<void(std::string_view)> errorSink) : errorSink_(std::move(errorSink)) {}
  void Load();
  void Put(std::string_view key, Entry e);
  // One item; on a full storage the reserve is given up once to make room.
  bool SetItem(const std::string& name, const std::string& text);
  // Every unsaved value at once, through the journal item; true when all reached storage.
  bool Commit();
  void KeepReserve();

  std::map<std::string, Entry, std::less<>> entries_;   // what the game sees
  std::map<std::string, Entry, std::less<>> unsaved_;   // what storage lacks
  std::function<void(std::string_view)> errorSink_;
  std::string problem_;
  uint64_t failedWrites_ = 0;
  bool available_ = true;  // localStorage can be used at all
  bool writable_ = true;   // this tab holds the game
  bool reserveHeld_ = false;
};

}  // namespace engine::web
