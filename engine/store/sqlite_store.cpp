#include "engine/store/sqlite_store.h"

#include "engine/core/stored_value.h"

#include <sqlite3.h>

#include <cerrno>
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

// How long a write waits for another program's lock on the file before it fails.
constexpr int kBusyWaitMs = 1000;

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

// The folder a store file lives in ("." for a bare file name).
std::string FolderOf(const std::string& path) {
  std::string dir = platform::ParentDir(path);
  return dir.empty() ? "." : dir;
}

// Why the last call on the database failed, in the player's words where the system said
// more than SQLite's own text does ("disk I/O error" for a full disk).
std::string WhyFailed(sqlite3* db, const std::string& path) {
  const int code = sqlite3_extended_errcode(db);
  const int sys = sqlite3_system_errno(db);
  if ((code & 0xff) == SQLITE_FULL || sys == ENOSPC || sys == EDQUOT) return "no space left on the disk";
  if (sys == EFBIG) return "the file has reached the size limit of this program";
  if (sys == EACCES || sys == EPERM || sys == EROFS || (code & 0xff) == SQLITE_READONLY)
    return "the folder " + FolderOf(path) + " cannot be written";
  if ((code & 0xff) == SQLITE_BUSY) return "another program is using the file";
  // SQLite often keeps no system reason for a failed write ("disk I/O error"): look.
  if ((code & 0xff) == SQLITE_IOERR) {
    std::string trouble = platform::WriteTrouble(FolderOf(path));
    if (!trouble.empty()) return trouble;
  }
  return sqlite3_errmsg(db);
}

// SQLite's integrity report on one line: the findings joined, without the heading.
std::string OneLine(const std::string& report) {
  std::string out;
  size_t start = 0;
  while (start <= report.size()) {
    size_t end = report.find('\n', start);
    if (end == std::string::npos) end = report.size();
    std::string line = report.substr(start, end - start);
    if (!line.empty() && line.rfind("***", 0) != 0) out += (out.empty() ? "" : "; ") + line;
    start = end + 1;
  }
  return out.empty() ? "integrity check failed" : out;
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
  std::unique_ptr<SqliteStore> store(new SqliteStore());
  store->path_ = path;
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
    // The write-ahead log and its index live beside the file, so the folder must be writable
    // even for a store that exists.
    const std::string dir = FolderOf(path);
    if (!platform::CanWriteFolder(dir)) return fail("the folder " + dir + " cannot be written (" + std::strerror(errno) + ")");
    switch (store->lock_.TryLock(path + ".lock", &reason)) {
      case platform::FileLock::Result::Taken:
        break;
      case platform::FileLock::Result::HeldElsewhere:
        return fail("is in use by another copy of the game (it holds " + path + ".lock); close that one first");
      case platform::FileLock::Result::Failed:
        return fail("cannot be locked through " + path + ".lock (" + reason + ")");
    }
  }

  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &store->db_, flags, nullptr) != SQLITE_OK) {
    std::string why = store->db_ ? WhyFailed(store->db_, path) : "out of memory";
    return fail("cannot be opened: " + why);
  }
  sqlite3_extended_result_codes(store->db_, 1);
  if (!memory && sqlite3_db_readonly(store->db_, "main") == 1) return fail("cannot be written (the file is read-only)");
  sqlite3_busy_timeout(store->db_, kBusyWaitMs);

  // Look before writing anything: a damaged file, or somebody else's database, is refused.
  int64_t tables = 0, ours = 0, appId = 0, schema = 0;
  if (!QueryInt(store->db_, "SELECT count(*) FROM sqlite_master", tables, &reason)) {
    if ((sqlite3_errcode(store->db_) & 0xff) == SQLITE_BUSY) return fail("is in use by another program (" + reason + ")");
    return fail("is not a usable database (" + WhyFailed(store->db_, path) + "); it was left untouched");
  }
  if (!QueryInt(store->db_, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'entries'", ours,
                &reason) ||
      !QueryInt(store->db_, "PRAGMA application_id", appId, &reason) ||
      !QueryInt(store->db_, "PRAGMA user_version", schema, &reason))
    return fail("is not a usable database (" + WhyFailed(store->db_, path) + "); it was left untouched");
  // Only a blank database (no tables, no marks of any program) is taken over; anything else
  // must carry our application id and our table.
  const bool blank = tables == 0 && appId == 0 && schema == 0;
  if (!blank && (appId != kApplicationId || ours == 0))
    return fail("is a database of another program; it was left untouched (move it away to start afresh)");
  std::string integrity;
  if (!blank && !QueryText(store->db_, "PRAGMA quick_check", integrity, &reason))
    return fail("is damaged (" + WhyFailed(store->db_, path) + "); it was left untouched (move it away to start afresh)");
  if (!blank && integrity != "ok")
    return fail("is damaged (" + OneLine(integrity) + "); it was left untouched (move it away to start afresh)");

  if (!memory) {
    std::string mode;
    if (!QueryText(store->db_, "PRAGMA journal_mode=WAL", mode, &reason))
      return fail("cannot be written: " + WhyFailed(store->db_, path));
    if (mode != "wal") return fail("cannot use a write-ahead log (journal mode " + mode + ")");
  }
  // NORMAL in WAL mode: every committed write survives the process being killed; only a
  // power loss may take back the last few (the database stays consistent either way).
  if (!Exec(store->db_, "PRAGMA synchronous=NORMAL", &reason)) return fail(reason);
  if (blank) {
    std::string create =
        "BEGIN IMMEDIATE;"
        "CREATE TABLE entries(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, "
        "value INTEGER NOT NULL) WITHOUT ROWID;"
        "PRAGMA application_id=" + std::to_string(kApplicationId) + ";PRAGMA user_version=" +
        std::to_string(kSchemaVersion) + ";COMMIT;";
    if (!Exec(store->db_, create.c_str(), &reason)) {
      const std::string why = WhyFailed(store->db_, path);
      Exec(store->db_, "ROLLBACK", nullptr);
      return fail("cannot be initialised: " + why);
    }
  }
  if (!store->Prepare(&reason)) return fail("has an unexpected layout: " + reason);
  if (!store->Load(&reason)) return fail("cannot be read: " + reason);
  return store;
}

bool SqliteStore::Prepare(std::string* error) {
  const char* upsert =
      "INSERT INTO entries(key, type, value) VALUES(?1, ?2, ?3) "
      "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value";
  const char* all = "SELECT key, type, value FROM entries ORDER BY key";
  for (auto [sql, out] : {std::pair{upsert, &upsert_}, std::pair{all, &all_}}) {
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr) != SQLITE_OK) {
      if (error) *error = sqlite3_errmsg(db_);
      return false;
    }
  }
  return true;
}

bool SqliteStore::Load(std::string* error) {
  int rc;
  while ((rc = sqlite3_step(all_)) == SQLITE_ROW) {
    const unsigned char* k = sqlite3_column_text(all_, 0);
    std::string key(k ? reinterpret_cast<const char*>(k) : "", static_cast<size_t>(sqlite3_column_bytes(all_, 0)));
    StoredValue v;
    v.isFloat = sqlite3_column_int(all_, 1) == kTypeFloat;
    const int64_t raw = sqlite3_column_int64(all_, 2);
    if (v.isFloat) v.floatValue = FloatFromBits(static_cast<uint32_t>(raw));
    else v.intValue = static_cast<int32_t>(raw);
    values_.insert_or_assign(std::move(key), v);
  }
  if (rc != SQLITE_DONE && error) *error = WhyFailed(db_, path_);
  sqlite3_reset(all_);
  return rc == SQLITE_DONE;
}

SqliteStore::~SqliteStore() {
  Retry();
  sqlite3_finalize(upsert_);
  sqlite3_finalize(all_);
  if (db_) sqlite3_close_v2(db_);
}

void SqliteStore::Report(const std::string& line) {
  if (errorSink_) errorSink_(line);
  else std::fprintf(stderr, "%s\n", line.c_str());
}

const StoredValue* SqliteStore::Find(std::string_view key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

bool SqliteStore::Upsert(std::string_view key, const StoredValue& value) {
  const int64_t raw = value.isFloat ? static_cast<int64_t>(FloatBits(value.floatValue)) : value.intValue;
  sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  sqlite3_bind_int(upsert_, 2, value.isFloat ? kTypeFloat : kTypeInt);
  sqlite3_bind_int64(upsert_, 3, raw);
  // Outside a transaction the statement commits on its own before step returns.
  const bool done = sqlite3_step(upsert_) == SQLITE_DONE;
  sqlite3_reset(upsert_);
  sqlite3_clear_bindings(upsert_);
  return done;
}

void SqliteStore::Write(std::string_view key, const StoredValue& value) {
  auto it = values_.find(key);
  if (it == values_.end()) values_.emplace(std::string(key), value);
  else it->second = value;
  // Behind a write that failed, a write waits its turn: the file must not hold a later
  // value without the earlier one.
  if (unsaved_.empty() && Upsert(key, value)) return;
  ++failedWrites_;
  auto u = unsaved_.find(key);
  if (u == unsaved_.end()) unsaved_.emplace(std::string(key), value);
  else u->second = value;
  if (problem_.empty()) Failing();
}

void SqliteStore::Failing() {
  problem_ = WhyFailed(db_, path_);
  Report("progress store " + path_ + ": cannot save progress (" + problem_ +
         "); the game keeps its values and tries again");
}

void SqliteStore::Retry() {
  if (unsaved_.empty() || !db_) return;
  // All of it or nothing, in one transaction. A retry runs inside a frame: it does not wait
  // for another program's lock on the file, it comes back a second later.
  sqlite3_busy_timeout(db_, 0);
  bool ok = Exec(db_, "BEGIN IMMEDIATE", nullptr);
  for (auto it = unsaved_.begin(); ok && it != unsaved_.end(); ++it) ok = Upsert(it->first, it->second);
  if (ok) ok = Exec(db_, "COMMIT", nullptr);
  if (!ok) problem_ = WhyFailed(db_, path_);
  if (!ok && !sqlite3_get_autocommit(db_)) Exec(db_, "ROLLBACK", nullptr);
  sqlite3_busy_timeout(db_, kBusyWaitMs);
  if (!ok) return;
  const size_t saved = unsaved_.size();
  unsaved_.clear();
  problem_.clear();
  Report("progress store " + path_ + ": saving works again; " +
         (saved == 1 ? std::string("the value kept meanwhile is saved")
                     : "the " + std::to_string(saved) + " values kept meanwhile are saved"));
}

bool SqliteStore::Contains(std::string_view key) { return Find(key) != nullptr; }

int32_t SqliteStore::ReadInt(std::string_view key) {
  const StoredValue* v = Find(key);
  if (!v) return 0;
  return v->isFloat ? StoredFloatToInt(v->floatValue) : v->intValue;
}

float SqliteStore::ReadFloat(std::string_view key) {
  const StoredValue* v = Find(key);
  if (!v) return 0;
  return v->isFloat ? v->floatValue : static_cast<float>(v->intValue);
}

void SqliteStore::WriteInt(std::string_view key, int32_t value) { Write(key, StoredValue{false, value, 0}); }

void SqliteStore::WriteFloat(std::string_view key, float value) { Write(key, StoredValue{true, 0, value}); }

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
  if (rc != SQLITE_DONE) Report("progress store " + path_ + ": cannot list the entries: " + WhyFailed(db_, path_));
  sqlite3_reset(all_);
  return out;
}

}  // namespace engine
