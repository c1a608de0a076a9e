#pragma once
// The persisted KeyValueStore on SQLite. One table of entries, each an integer or a 32-bit
// float under a text key (one value per key, the type in its own column). Floats are kept as
// their exact bit pattern, so every float, fractions, huge values, -0 and NaN included, reads
// back bit for bit. The database runs in WAL mode and every write is its own committed
// statement: a write that has returned survives the process being killed.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/stored_value.h"  // FloatBits, FloatFromBits
#include "host/store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class SqliteStore : public host::KeyValueStore {
 public:
  struct Entry {
    std::string key;
    bool isFloat = false;
    int32_t intValue = 0;
    float floatValue = 0;
  };

  // Opens (creating when missing) the store file at `path`, or an in-memory store for
  // ":memory:". Returns nullptr with a one-line reason naming the file in *error when the
  // file cannot be used; a file that is not a store of ours is never changed.
  static std::unique_ptr<SqliteStore> Open(const std::string& path, std::string* error);
  static std::unique_ptr<SqliteStore> OpenInMemory();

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

  // Every entry, ordered by key.
  std::vector<Entry> Entries();
  const std::string& Path() const { return path_; }

  // Where a failed read or write is reported (the game never looks at store results, so a
  // failure is at least written down). Default: one line on stderr.
  void SetErrorSink(std::function<void(std::string_view)> sink) { errorSink_ = std::move(sink); }

 private:
  SqliteStore() = default;
  bool Prepare(std::string* error);
  void Report(const char* what, std::string_view key);
  // Looks the key up; true when found, with its type and raw value.
  bool Lookup(std::string_view key, bool& isFloat, int64_t& raw);
  void Write(std::string_view key, bool isFloat, int64_t raw);

  sqlite3* db_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* all_ = nullptr;
  std::string path_;
  std::function<void(std::string_view)> errorSink_;
};

}  // namespace engine
