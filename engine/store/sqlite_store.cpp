#include "engine/store/sqlite_store.h"

#include "engine/core/stored_value.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/platform/paths.h"

namespace engine {

namespace {
// Marks a database as a progress store of this game ("DIGG").
constexpr int32_t kApplicationId = 0x44494747;
constexpr int kSchemaVersion = 1;
constexpr const char kSqliteMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                         'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

constexpr int kTypeInt = 0;
constexpr int kTypeFloat = 1;

bool Exec(sqlite3* db, const char* sql, std::string* error) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
    if (error) *error = msg ? msg : sqlite3_errmsg(db);
    sqlite3_free(msg);
    return false;
  }
  return true;
}

// The single integer result of a query, or false with the database's reason.
bool QueryInt(sqlite3* db, const char* sql, int64_t& out, std::string* error) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
    if (error) *error = sqlite3_errmsg(db);
    return false;
  }
  int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) out = sqlite3_column_int64(st, 0);
  else if (rc == SQLITE_DONE) out = 0;
  else if (error) *error = sqlite3_errmsg(db);
  sqlite3_finalize(st);
  return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

bool QueryText(sqlite3* db, const char* sql, std::string& out, std::string* error) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
    if (error) *error = sqlite3_errmsg(db);
    return false;
  }
  int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(st, 0);
    out = t ? reinterpret_cast<const char*>(t) : "";
  } else if (rc != SQLITE_DONE && error) {
    *error = sqlite3_errmsg(db);
  }
  sqlite3_finalize(st);
  return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

}  // namespace

std::unique_ptr<SqliteStore> SqliteStore::OpenInMemory() {
  std::string error;
  auto store = Open(":memory:", &error);
  if (!store) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::abort();  // SQLite itself is unusable
  }
  return store;
}

std::unique_ptr<SqliteStore> SqliteStore::Open(const std::string& path, std::string* error) {
  std::string reason;
  auto fail = [&](const std::string& why) -> std::unique_ptr<SqliteStore> {
    if (error) *error = "progress store " + path + ": " + why;
    return nullptr;
  };
  if (path.empty()) {
    if (error) *error = "progress store: no location (neither XDG_DATA_HOME nor HOME is set); give a path";
    return nullptr;
  }
  const bool memory = path == ":memory:";
  if (!memory) {
    switch (platform::StatFile(path)) {
      case platform::FileState::NotAFile:
        return fail("is not a regular file");
      case platform::FileState::NonEmpty: {
        std::string head = platform::ReadPrefix(path, sizeof kSqliteMagic);
        if (head.size() != sizeof kSqliteMagic || std::memcmp(head.data(), kSqliteMagic, sizeof kSqliteMagic) != 0)
          return fail("is not a progress database; it was left untouched (move it away to start afresh)");
        break;
      }
      case platform::FileState::Missing:
      case platform::FileState::Empty:
        if (!platform::EnsureDir(platform::ParentDir(path), &reason)) return fail(reason);
        break;
    }
  }

  std::unique_ptr<SqliteStore> store(new SqliteStore());
  store->path_ = path;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &store->db_, flags, nullptr) != SQLITE_OK) {
    std::string why = store->db_ ? sqlite3_errmsg(store->db_) : "out of memory";
    return fail("cannot be opened: " + why);
  }
  sqlite3_extended_result_codes(store->db_, 1);
  if (!memory && sqlite3_db_readonly(store->db_, "main") == 1) return fail("is read-only");
  sqlite3_busy_timeout(store->db_, 1000);

  // Look before writing anything: a damaged file, or somebody else's database, is refused.
  int64_t tables = 0, appId = 0;
  if (!QueryInt(store->db_, "SELECT count(*) FROM sqlite_master", tables, &reason)) {
    if ((sqlite3_errcode(store->db_) & 0xff) == SQLITE_BUSY) return fail("is in use by another program (" + reason + ")");
    return fail("is not a usable database (" + reason + "); it was left untouched");
  }
  if (!QueryInt(store->db_, "PRAGMA application_id", appId, &reason))
    return fail("is not a usable database (" + reason + "); it was left untouched");
  if (tables > 0 && appId != kApplicationId)
    return fail("is a database of another program; it was left untouched");
  std::string integrity;
  if (tables > 0 && (!QueryText(store->db_, "PRAGMA quick_check", integrity, &reason) || integrity != "ok"))
    return fail("is damaged (" + (reason.empty() ? integrity : reason) + "); it was left untouched");

  if (!memory) {
    std::string mode;
    if (!QueryText(store->db_, "PRAGMA journal_mode=WAL", mode, &reason)) return fail(reason);
    if (mode != "wal") return fail("cannot use a write-ahead log (journal mode " + mode + ")");
  }
  // NORMAL in WAL mode: every committed write survives the process being killed; only a
  // power loss may take back the last few (the database stays consistent either way).
  if (!Exec(store->db_, "PRAGMA synchronous=NORMAL", &reason)) return fail(reason);
  if (tables == 0) {
    std::string create =
        "CREATE TABLE IF NOT EXISTS entries(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, "
        "value INTEGER NOT NULL) WITHOUT ROWID;"
        "PRAGMA application_id=" + std::to_string(kApplicationId) + ";PRAGMA user_version=" +
        std::to_string(kSchemaVersion) + ";";
    if (!Exec(store->db_, create.c_str(), &reason)) return fail("cannot be initialised: " + reason);
  }
  if (!store->Prepare(&reason)) return fail("has an unexpected layout: " + reason);
  return store;
}

bool SqliteStore::Prepare(std::string* error) {
  const char* select = "SELECT type, value FROM entries WHERE key = ?1";
  const char* upsert =
      "INSERT INTO entries(key, type, value) VALUES(?1, ?2, ?3) "
      "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value";
  const char* all = "SELECT key, type, value FROM entries ORDER BY key";
  for (auto [sql, out] : {std::pair{select, &select_}, std::pair{upsert, &upsert_}, std::pair{all, &all_}}) {
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr) != SQLITE_OK) {
      if (error) *error = sqlite3_errmsg(db_);
      return false;
    }
  }
  return true;
}

SqliteStore::~SqliteStore() {
  sqlite3_finalize(select_);
  sqlite3_finalize(upsert_);
  sqlite3_finalize(all_);
  if (db_) sqlite3_close_v2(db_);
}

void SqliteStore::Report(const char* what, std::string_view key) {
  std::string line = "progress store " + path_ + ": " + what + " \"" + std::string(key) +
                     "\" failed: " + sqlite3_errmsg(db_);
  if (errorSink_) errorSink_(line);
  else std::fprintf(stderr, "%s\n", line.c_str());
}

bool SqliteStore::Lookup(std::string_view key, bool& isFloat, int64_t& raw) {
  sqlite3_bind_text(select_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  int rc = sqlite3_step(select_);
  bool found = rc == SQLITE_ROW;
  if (found) {
    isFloat = sqlite3_column_int(select_, 0) == kTypeFloat;
    raw = sqlite3_column_int64(select_, 1);
  } else if (rc != SQLITE_DONE) {
    Report("reading", key);
  }
  sqlite3_reset(select_);
  sqlite3_clear_bindings(select_);
  return found;
}

void SqliteStore::Write(std::string_view key, bool isFloat, int64_t raw) {
  sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  sqlite3_bind_int(upsert_, 2, isFloat ? kTypeFloat : kTypeInt);
  sqlite3_bind_int64(upsert_, 3, raw);
  // Outside a transaction the statement commits on its own before step returns.
  if (sqlite3_step(upsert_) != SQLITE_DONE) Report("writing", key);
  sqlite3_reset(upsert_);
  sqlite3_clear_bindings(upsert_);
}

bool SqliteStore::Contains(std::string_view key) {
  bool isFloat;
  int64_t raw;
  return Lookup(key, isFloat, raw);
}

int32_t SqliteStore::ReadInt(std::string_view key) {
  bool isFloat = false;
  int64_t raw = 0;
  if (!Lookup(key, isFloat, raw)) return 0;
  if (isFloat) return StoredFloatToInt(FloatFromBits(static_cast<uint32_t>(raw)));
  return static_cast<int32_t>(raw);
}

float SqliteStore::ReadFloat(std::string_view key) {
  bool isFloat = false;
  int64_t raw = 0;
  if (!Lookup(key, isFloat, raw)) return 0;
  if (isFloat) return FloatFromBits(static_cast<uint32_t>(raw));
  return static_cast<float>(static_cast<int32_t>(raw));
}

void SqliteStore::WriteInt(std::string_view key, int32_t value) { Write(key, false, value); }

void SqliteStore::WriteFloat(std::string_view key, float value) { Write(key, true, FloatBits(value)); }

std::vector<SqliteStore::Entry> SqliteStore::Entries() {
  std::vector<Entry> out;
  int rc;
  while ((rc = sqlite3_step(all_)) == SQLITE_ROW) {
    Entry e;
    const unsigned char* k = sqlite3_column_text(all_, 0);
    e.key.assign(k ? reinterpret_cast<const char*>(k) : "", static_cast<size_t>(sqlite3_column_bytes(all_, 0)));
    e.isFloat = sqlite3_column_int(all_, 1) == kTypeFloat;
    int64_t raw = sqlite3_column_int64(all_, 2);
    if (e.isFloat) e.floatValue = FloatFromBits(static_cast<uint32_t>(raw));
    else e.intValue = static_cast<int32_t>(raw);
    out.push_back(std::move(e));
  }
  if (rc != SQLITE_DONE) Report("listing", "*");
  sqlite3_reset(all_);
  return out;
}

}  // namespace engine
