/*
 * Tests the SQLite-backed progress store on real files and in memory: exact round trips, type
 * conversion, key handling, durability, and refusal of files that are not its own. Tests of
 * persistence write through one store, destroy it and open the same path again, because a store
 * still open on the path would block the second one. Failure tests look both at what the caller is
 * told and at what is left on disk. The last test covers how the default path is derived from the
 * environment, and that an empty path is refused.
 */
#include "engine/store/sqlite_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/platform/paths.h"
#include "tests/support/temp_dir.h"

namespace {

using engine::SqliteStore;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A refused open is
// therefore recorded with its reason, and the null pointer still goes back to the caller.
std::unique_ptr<SqliteStore> MustOpen(const std::string& path) {
  std::string error;
  auto store = SqliteStore::Open(path, &error);
  EXPECT_NE(store, nullptr) << error;
  return store;
}

// Values that a detour through text, double arithmetic or a flush of tiny numbers could alter:
// signed zeros, subnormals such as 1e-40f, infinities and NaNs. 16777217 is 2^24 + 1, which a
// float cannot hold, so the literal is already rounded to 16777216 before it is stored.
const float kFloats[] = {
    0.0f, -0.0f, 1.0f, -1.0f, 0.1f, 12.5f, 1.0f / 3.0f, 0.30000001f, 16777217.0f, 123456789.0f, 3.0e38f,
    FLT_MAX, -FLT_MAX, FLT_MIN, std::numeric_limits<float>::denorm_min(), 1e-40f,
    std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
    std::numeric_limits<float>::quiet_NaN(),
    engine::FloatFromBits(0x7fc12345u),  // a NaN with a payload
};
const int32_t kInts[] = {0, 1, -1, 42, 1000000007, std::numeric_limits<int32_t>::max(),
                         std::numeric_limits<int32_t>::min()};

TEST(SqliteStore, FloatsReadBackBitForBitAfterReopening) {
  TempDir dir;
  const std::string path = dir.File("progress.db");
  {
    auto store = MustOpen(path);
    for (size_t k = 0; k < std::size(kFloats); ++k) {
      store->WriteFloat("f" + std::to_string(k), kFloats[k]);
      // Bits are compared instead of values because NaN never equals itself and -0.0f == 0.0f
      // would hide a lost sign.
      EXPECT_EQ(engine::FloatBits(store->ReadFloat("f" + std::to_string(k))), engine::FloatBits(kFloats[k]))
          << "same run, case " << k;
    }
  }
  // The first store went out of scope above, so these values come from the file and not from
  // anything the writer held in memory.
  auto store = MustOpen(path);
  for (size_t k = 0; k < std::size(kFloats); ++k)
    EXPECT_EQ(engine::FloatBits(store->ReadFloat("f" + std::to_string(k))), engine::FloatBits(kFloats[k]))
        << "after reopening, case " << k << " (" << kFloats[k] << ")";
}

TEST(SqliteStore, IntsRoundTripAfterReopening) {
  TempDir dir;
  const std::string path = dir.File("progress.db");
  {
    auto store = MustOpen(path);
    for (size_t k = 0; k < std::size(kInts); ++k) store->WriteInt("i" + std::to_string(k), kInts[k]);
  }
  auto store = MustOpen(path);
  for (size_t k = 0; k < std::size(kInts); ++k) EXPECT_EQ(store->ReadInt("i" + std::to_string(k)), kInts[k]);
}

TEST(SqliteStore, AbsentKeysAreNotContainedAndReadAsZero) {
  auto store = SqliteStore::OpenInMemory();
  EXPECT_FALSE(store->Contains("CurrentMoney"));
  // Zero is also a legitimate stored value, so only Contains can tell an absent key from a stored
  // 0.
  EXPECT_EQ(store->ReadInt("CurrentMoney"), 0);
  EXPECT_EQ(store->ReadFloat("CurrentMoney"), 0.0f);
  store->WriteFloat("CurrentMoney", 2.5f);
  EXPECT_TRUE(store->Contains("CurrentMoney"));
  EXPECT_FALSE(store->Contains("currentmoney")) << "keys are case-sensitive";
}

TEST(SqliteStore, AWriteReplacesTheValueAndItsType) {
  auto store = SqliteStore::OpenInMemory();
  store->WriteInt("k", 7);
  store->WriteInt("k", 8);
  EXPECT_EQ(store->ReadInt("k"), 8);
  store->WriteFloat("k", 2.75f);
  EXPECT_EQ(store->ReadFloat("k"), 2.75f);
  // Changing the type must replace the entry. If ints and floats were kept side by side, this
  // would list two entries for "k".
  auto entries = store->Entries();
  ASSERT_EQ(entries.size(), 1u) << "one value per key";
  EXPECT_TRUE(entries[0].isFloat);
}

TEST(SqliteStore, ReadsAcrossTypesConvertLikeTheMemoryStore) {
  auto store = SqliteStore::OpenInMemory();
  struct Case {
    float stored;
    int32_t asInt;
  } cases[] = {{2.9f, 2}, {-2.9f, -2}, {std::nanf(""), 0}, {3e9f, INT32_MAX}, {-3e9f, INT32_MIN}};
  // Fractions are cut toward zero (2.9 gives 2, -2.9 gives -2), NaN becomes 0, and values beyond
  // the int32 range stop at its ends: 3e9 gives 2147483647. A bare cast would be undefined for the
  // last three cases.
  for (const auto& c : cases) {
    store->WriteFloat("f", c.stored);
    EXPECT_EQ(store->ReadInt("f"), c.asInt) << c.stored;
  }
  store->WriteInt("i", -12);
  EXPECT_EQ(store->ReadFloat("i"), -12.0f);
}

TEST(SqliteStore, KeysAreTakenByTheirExactBytes) {
  auto store = SqliteStore::OpenInMemory();
  // A key that is a view into a longer text must not pick up the bytes after it.
  const std::string buffer = "1234567890-and-more";
  // The view covers only "1234567890", and no terminator follows it in the buffer. Code that took
  // data() as a C string would store the whole text, and the Contains(buffer) check would then
  // find it.
  std::string_view id(buffer.data(), 10);
  store->WriteInt(id, 1);
  EXPECT_TRUE(store->Contains("1234567890"));
  EXPECT_FALSE(store->Contains(buffer));
  // The empty string is an ordinary key, distinct from an absent one.
  store->WriteInt("", 5);
  store->WriteInt("-17", 1);
  store->WriteFloat("ключ \"quoted\"", 1.5f);
  EXPECT_EQ(store->ReadInt(""), 5);
  EXPECT_EQ(store->ReadInt("-17"), 1);
  EXPECT_EQ(store->ReadFloat("ключ \"quoted\""), 1.5f);
}

TEST(SqliteStore, EntriesListEveryKeyInOrder) {
  auto store = SqliteStore::OpenInMemory();
  store->WriteFloat("CurrentMoney", 12.5f);
  store->WriteInt("CurrentShovelLevel", 3);
  store->WriteInt("-42", 1);
  // The order is by key bytes, not by insertion: '-' sorts before 'C', so "-42" comes first
  // although it was written last, and "CurrentM" precedes "CurrentS".
  auto entries = store->Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].key, "-42");
  EXPECT_EQ(entries[1].key, "CurrentMoney");
  EXPECT_TRUE(entries[1].isFloat);
  EXPECT_EQ(entries[1].floatValue, 12.5f);
  EXPECT_EQ(entries[2].key, "CurrentShovelLevel");
  EXPECT_FALSE(entries[2].isFloat);
  EXPECT_EQ(entries[2].intValue, 3);
}

TEST(SqliteStore, AKilledProcessKeepsEveryWriteThatReturned) {
  TempDir dir;
  const std::string path = dir.File("progress.db");
  constexpr int kWrites = 200;
  // Forks before any store is open, since a SQLite connection must not be carried across a fork.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string error;
    auto store = SqliteStore::Open(path, &error);
    // The child leaves through _exit so that it never runs the rest of the test program. Status 3
    // means the open failed, and 4 below means it outlived the kill; the parent prints the status
    // if no signal ended the child.
    if (!store) _exit(3);
    for (int k = 0; k < kWrites; ++k) store->WriteFloat("CurrentMoney", static_cast<float>(k) + 0.25f);
    store->WriteInt("-5", 1);
    raise(SIGKILL);  // no close, no destructor, no flush
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer should have been killed, exit " << WEXITSTATUS(status);
  auto store = MustOpen(path);
  // The loop's last value is 199 + 0.25 = 199.25, which a float holds exactly. An older value here
  // would mean that a write returned before it was in the file.
  EXPECT_EQ(store->ReadFloat("CurrentMoney"), static_cast<float>(kWrites - 1) + 0.25f);
  EXPECT_TRUE(store->Contains("-5"));
}

TEST(SqliteStore, AWriteThatCannotBeMadeIsReportedKeptAndRetried) {
  TempDir dir;
  const std::string path = dir.File("progress.db");
  auto store = MustOpen(path);
  store->WriteInt("k", 1);
  std::vector<std::string> reports;
  store->SetErrorSink([&](std::string_view line) { reports.emplace_back(line); });
  // Another program holds the write lock.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  // In write-ahead mode this still lets others read but keeps the write lock, so the store's next
  // write cannot get through.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  store->WriteInt("k", 2);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find(path), std::string::npos) << reports[0];
  EXPECT_FALSE(store->Problem().empty());
  EXPECT_EQ(store->ReadInt("k"), 2) << "the game reads what it wrote";
  // Retrying under the lock must keep the value pending. It must not add a report either, which
  // the count of 2 below confirms: one for the failure and one for the recovery.
  store->Retry();
  EXPECT_EQ(store->UnsavedValues(), 1u) << "still locked";
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  store->Retry();
  EXPECT_EQ(store->UnsavedValues(), 0u) << "the store works again once the lock is gone";
  EXPECT_TRUE(store->Problem().empty());
  EXPECT_EQ(reports.size(), 2u);
  // Closes the store first, because a second open of the same path is refused while it lives.
  store.reset();
  EXPECT_EQ(MustOpen(path)->ReadInt("k"), 2);
}

TEST(SqliteStore, UsesAWriteAheadLog) {
  TempDir dir;
  const std::string path = dir.File("progress.db");
  auto store = MustOpen(path);
  store->WriteInt("k", 1);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  // The text belongs to the statement, so it has to be compared before sqlite3_finalize.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
  sqlite3_finalize(st);
  sqlite3_close(db);
}

TEST(SqliteStore, AFileThatIsNotAStoreIsRefusedAndLeftUntouched) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Explicit lengths keep the zero bytes, at which a plain C-string constructor would stop. The
  // last case has SQLite's genuine 16-byte signature followed by 4080 filler bytes, 4096 in all,
  // so checking the signature alone would not reject it.
  const Case cases[] = {
      {"text", "CurrentMoney=12\nCurrentStones=3\n"},
      {"binary", std::string("\x00\x01\x02\xff\xfe garbage", 14)},
      {"damaged database", std::string("SQLite format 3\0", 16) + std::string(4080, '\x5a')},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.File("progress.db");
    WriteBytes(path, c.bytes);
    std::string error;
    EXPECT_EQ(SqliteStore::Open(path, &error), nullptr) << c.name;
    EXPECT_NE(error.find(path), std::string::npos) << c.name << ": the message names the file: " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.name << ": one line: " << error;
    // The refusal has to come before anything is written, including a switch to write-ahead mode,
    // which would alter the header.
    EXPECT_EQ(ReadBytes(path), c.bytes) << c.name << ": the file must not change";
    EXPECT_FALSE(std::filesystem::exists(path + "-wal")) << c.name;
  }
}

TEST(SqliteStore, ADatabaseOfAnotherProgramIsRefusedAndLeftUntouched) {
  TempDir dir;
  const std::string path = dir.File("progress.db");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // This is a perfectly valid database, so SQLite itself has nothing to object to and the store
  // must recognise from the contents that it is foreign.
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE contacts(name TEXT); INSERT INTO contacts VALUES('Ann');", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  // Taken after the close, when the other connection has finished with the file.
  const std::string before = ReadBytes(path);
  std::string error;
  EXPECT_EQ(SqliteStore::Open(path, &error), nullptr);
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_EQ(ReadBytes(path), before);
}

TEST(SqliteStore, AFolderInPlaceOfTheFileIsRefused) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("progress.db"));
  std::string error;
  EXPECT_EQ(SqliteStore::Open(dir.File("progress.db"), &error), nullptr);
  EXPECT_NE(error.find("progress.db"), std::string::npos) << error;
}

TEST(SqliteStore, AnEmptyFileOrMissingFoldersStartAFreshStore) {
  TempDir dir;
  // SQLite treats a zero-byte file as an empty database, so unlike the refused files above it may
  // be turned into a store.
  WriteBytes(dir.File("empty.db"), "");
  auto a = MustOpen(dir.File("empty.db"));
  a->WriteInt("k", 1);
  EXPECT_EQ(a->ReadInt("k"), 1);
  auto b = MustOpen(dir.File("deep/er/progress.db"));
  b->WriteInt("k", 2);
  EXPECT_TRUE(std::filesystem::exists(dir.File("deep/er/progress.db")));
}

TEST(StoreLocation, FollowsTheXdgDataFolderRules) {
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  const char* oldHome = std::getenv("HOME");
  // Copies the values now, because the setenv and unsetenv calls below may invalidate the pointers
  // from getenv. Afterwards the old pointers serve only to tell whether a variable was set.
  std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
  struct Case {
    const char* xdg;  // nullptr: unset
    const char* home;
    const char* expected;
  } cases[] = {
      {"/data/xdg", "/home/ann", "/data/xdg/digger/progress.db"},
      {"/data/xdg/", "/home/ann", "/data/xdg/digger/progress.db"},
      {nullptr, "/home/ann", "/home/ann/.local/share/digger/progress.db"},
      {"", "/home/ann", "/home/ann/.local/share/digger/progress.db"},
      {"relative/dir", "/home/ann", "/home/ann/.local/share/digger/progress.db"},
      {nullptr, nullptr, ""},
  };
  // A trailing slash must not be doubled, and an empty or relative XDG_DATA_HOME counts as unset,
  // so HOME decides. With neither variable the result is an empty path.
  for (const auto& c : cases) {
    if (c.xdg) setenv("XDG_DATA_HOME", c.xdg, 1);
    else unsetenv("XDG_DATA_HOME");
    if (c.home) setenv("HOME", c.home, 1);
    else unsetenv("HOME");
    EXPECT_EQ(engine::platform::DefaultStorePath(), c.expected) << (c.xdg ? c.xdg : "(unset)");
  }
  // A variable that was unset is removed again, not set to empty. The loop uses EXPECT, so a
  // failed case cannot skip this and leak its environment into later tests.
  if (oldXdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
  if (oldHome) setenv("HOME", savedHome.c_str(), 1);
  else unsetenv("HOME");
  std::string error;
  // The empty path that DefaultStorePath gives when it finds no folder must end in an error
  // message, not in a store.
  EXPECT_EQ(SqliteStore::Open("", &error), nullptr);
  EXPECT_FALSE(error.empty());
}

}  // namespace
