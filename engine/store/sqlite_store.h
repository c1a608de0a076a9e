#pragma once
// The persisted KeyValueStore on SQLite. One table of entries, each an integer or a 32-bit
// float under a text key (one value per key, the type in its own column). Floats are kept as
// their exact bit pattern, so every float, fractions, huge values, -0 and NaN included, reads
// back bit for bit. The database runs in WAL mode and every write is its own committed
// statement: a write that has returned survives the process being killed.
//
// The entries are read once at open and the game reads them from memory. A write that
// cannot be made (a full disk) is kept: the game reads its value, later writes wait behind
// it, and Retry writes them all in one transaction, so the file only ever holds a state the
// game went through. A lock file beside the store (PATH.lock) keeps a second copy of the
// game off the same file while this one runs.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <map>

#include "engine/core/stored_value.h"  // FloatBits, FloatFromBits
#include "engine/platform/file_lock.h"
#include "engine/store/store_status.h"
#include "host/store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class SqliteStore : public host::KeyValueStore, public StoreStatus {
 public:
  struct Entry {
    std::string key;
    bool isFloat = false;
    int32_t intValue = 0;
    float floatValue = 0;
  };

  // Opens (creating when missing) the store file at `path`, or an in-memory store for
  // ":memory:". Returns nullptr with a one-line reason naming the file in *error when the
  // file cannot be used (not ours, damaged, in use by another copy of the game, a folder
  // that cannot be written, no space left); a file that is not a store of ours is never
  // changed.
  static std::unique_ptr<SqliteStore> Open(const std::string& path, std::string* error);
  static std::unique_ptr<SqliteStore> OpenInMemory();

  // Makes a last attempt to write what is still unsaved.
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  bool Contains(std::string_view key) override;
  // An integer entry as stored; a float entry truncated toward zero (0 for NaN, clamped to
  // the int32 range); 0 when absent.
  int32_t ReadInt(std::string_view key) override;
  // A float entry bit for bit; an integer entry converted; 0 when absent.
  float ReadFloat(std::string_view key) override;
  void WriteInt(std::string_view key, int32_t value) override;
  void WriteFloat(std::string_view key, float value) override;

  void Retry() override;
  const std::string& Problem() const override { return problem_; }
  uint64_t FailedWrites() const override { return failedWrites_; }
  size_t UnsavedValues() const override { return unsaved_.size(); }

  // Every entry the file holds, ordered by key (without values still waiting to be saved).
  std::vector<Entry> Entries();
  const std::string& Path() const { return path_; }

  // Where it is reported that saving stopped working, and that it works again (one line
  // each time, not one per write: the game never looks at store results). Default: stderr.
  void SetErrorSink(std::function<void(std::string_view)> sink) { errorSink_ = std::move(sink); }

 private:
  SqliteStore() = default;
  bool Prepare(std::string* error);
  bool Load(std::string* error);
  void Report(const std::string& line);
  const StoredValue* Find(std::string_view key) const;
  void Write(std::string_view key, const StoredValue& value);
  // One upsert statement; false when it did not commit.
  bool Upsert(std::string_view key, const StoredValue& value);
  void Failing();

  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* all_ = nullptr;
  std::string path_;
  std::function<void(std::string_view)> errorSink_;
  platform::FileLock lock_;
  std::map<std::string, StoredValue, std::less<>> values_;   // what the game sees
  std::map<std::string, StoredValue, std::less<>> unsaved_;  // what the file lacks
  std::string problem_;
  uint64_t failedWrites_ = 0;
};

}  // namespace engine
