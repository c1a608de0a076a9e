// The progress store when the disk or the file lets it down: a disk that fills during play,
// a folder it cannot write, a damaged file, somebody else's database, a second copy of the
// game on the same file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/store/sqlite_store.h"
#include "tests/store/failing_disk.h"
#include "tests/support/temp_dir.h"

namespace {

using engine::SqliteStore;

std::unique_ptr<SqliteStore> MustOpen(const std::string& path) {
  std::string error;
  auto store = SqliteStore::Open(path, &error);
  EXPECT_NE(store, nullptr) << error;
  return store;
}

// What is really in the file, read by another connection: the float entry's value, or
// nullopt when the key is absent.
std::optional<float> FileFloat(const std::string& path, const std::string& key) {
  sqlite3* db = nullptr;
  std::optional<float> out;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT value FROM entries WHERE key = ?1", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW) out = engine::FloatFromBits(static_cast<uint32_t>(sqlite3_column_int64(st, 0)));
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

TEST(StoreOnAFullDisk, KeepsTheValuesTellsWhyAndWritesThemOnceThereIsRoom) {
  TempDir dir;
  const std::string path = dir.File("progress.db");
  FailingDisk disk;
  auto store = MustOpen(path);
  std::vector<std::string> reports;
  store->SetErrorSink([&](std::string_view line) { reports.emplace_back(line); });
  store->WriteFloat("CurrentMoney", 10);
  EXPECT_TRUE(store->Problem().empty());

  disk.SetFull(true);
  store->WriteFloat("CurrentMoney", 20);
  store->WriteFloat("CurrentStones", 3);
  store->WriteInt("-5", 1);
  store->WriteFloat("CurrentMoney", 21);
  // The game reads what it wrote; the file still has what it had.
  EXPECT_EQ(store->ReadFloat("CurrentMoney"), 21.0f);
  EXPECT_TRUE(store->Contains("-5"));
  EXPECT_EQ(FileFloat(path, "CurrentMoney"), 10.0f);
  EXPECT_EQ(FileFloat(path, "CurrentStones"), std::nullopt);
  EXPECT_NE(store->Problem().find("no space left"), std::string::npos) << store->Problem();
  EXPECT_EQ(store->FailedWrites(), 4u);
  EXPECT_EQ(store->UnsavedValues(), 3u);
  ASSERT_EQ(reports.size(), 1u) << "one report when saving starts failing, not one per write";
  EXPECT_NE(reports[0].find(path), std::string::npos) << reports[0];
  EXPECT_NE(reports[0].find("no space left"), std::string::npos) << reports[0];

  store->Retry();  // still full
  EXPECT_FALSE(store->Problem().empty());
  EXPECT_EQ(FileFloat(path, "CurrentMoney"), 10.0f);
  EXPECT_EQ(store->FailedWrites(), 4u) << "a retry is not a write of the game";

  disk.SetFull(false);
  store->Retry();
  EXPECT_TRUE(store->Problem().empty()) << store->Problem();
  EXPECT_EQ(store->UnsavedValues(), 0u);
  EXPECT_EQ(store->FailedWrites(), 4u) << "the count stays: those writes did fail";
  EXPECT_EQ(FileFloat(path, "CurrentMoney"), 21.0f);
  EXPECT_EQ(FileFloat(path, "CurrentStones"), 3.0f);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NE(reports[1].find("saved"), std::string::npos) << reports[1];

  store->WriteFloat("CurrentStones", 4);
  EXPECT_EQ(FileFloat(path, "CurrentStones"), 4.0f) << "writes go straight through again";
  store.reset();
  auto again = MustOpen(path);
  EXPECT_EQ(again->ReadFloat("CurrentMoney"), 21.0f);
  EXPECT_TRUE(again->Contains("-5"));
}

// The file only ever holds a state the game went through: a write never reaches it ahead
// of an earlier one that failed (a sale's emptied stones without its money, say).
TEST(StoreOnAFullDisk, TheFileNeverRunsAheadOfAFailedWrite) {
  TempDir dir;
  const std::string path = dir.File("progress.db");
  FailingDisk disk;
  auto store = MustOpen(path);
  store->WriteFloat("CurrentStones", 5);
  disk.SetFull(true);
  store->WriteFloat("CurrentMoney", 50);  // fails
  disk.SetFull(false);
  store->WriteFloat("CurrentStones", 0);  // must not land without the money
  const bool stonesSaved = FileFloat(path, "CurrentStones") == 0.0f;
  const bool moneySaved = FileFloat(path, "CurrentMoney") == 50.0f;
  EXPECT_EQ(stonesSaved, moneySaved) << "stones saved " << stonesSaved << ", money saved " << moneySaved;
  store->Retry();
  EXPECT_EQ(FileFloat(path, "CurrentStones"), 0.0f);
  EXPECT_EQ(FileFloat(path, "CurrentMoney"), 50.0f);
}

TEST(StoreOnAFullDisk, WhatIsStillUnsavedIsWrittenWhenTheStoreCloses) {
  TempDir dir;
  const std::string path = dir.File("progress.db");
  FailingDisk disk;
  {
    auto store = MustOpen(path);
    disk.SetFull(true);
    store->WriteFloat("CurrentMoney", 7.5f);
    disk.SetFull(false);
  }
  EXPECT_EQ(FileFloat(path, "CurrentMoney"), 7.5f);
}

// Runs `body` in a child process as a user who cannot write where root could, and hands back
// its exit status (0 when every expectation held there).
int AsOrdinaryUser(const std::function<int()>& body) {
  pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(StoreAtStart, SaysWhatIsWrongInOneLine) {
  TempDir dir;
  std::string error;
  {
    FailingDisk disk;
    disk.SetFull(true);
    EXPECT_EQ(SqliteStore::Open(dir.File("full/progress.db"), &error), nullptr);
    EXPECT_NE(error.find("no space left"), std::string::npos) << error;
    EXPECT_NE(error.find("full/progress.db"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  // A folder the game may not write in: a new store cannot be made there, and an existing
  // one cannot keep its journal beside it.
  const std::string locked = dir.File("locked");
  std::filesystem::create_directory(locked);
  MustOpen(locked + "/existing.db")->WriteInt("k", 1);
  chmod((locked + "/existing.db").c_str(), 0666);  // only the folder is in the way
  chmod((locked + "/existing.db.lock").c_str(), 0666);
  chmod(dir.path.c_str(), 0755);
  chmod(locked.c_str(), 0555);
  for (const std::string name : {"new.db", "existing.db"}) {
    const std::string path = locked + "/" + name;
    const int status = AsOrdinaryUser([&] {
      std::string why;
      if (SqliteStore::Open(path, &why)) return 1;
      if (why.find("cannot be written") == std::string::npos || why.find(locked) == std::string::npos) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 2;
      }
      return why.find('\n') == std::string::npos ? 0 : 3;
    });
    EXPECT_EQ(status, 0) << name;
  }
  chmod(locked.c_str(), 0755);
}

TEST(StoreAtStart, ADamagedDatabaseIsRefusedInOneLineAndLeftUntouched) {
  TempDir dir;
  const std::string good = dir.File("good.db");
  {
    auto store = MustOpen(good);
    for (int k = 0; k < 40; ++k) store->WriteInt("key" + std::to_string(k), k);
  }
  struct Case {
    const char* name;
    size_t from, to;  // bytes overwritten
  } cases[] = {{"page header", 4096, 4108}, {"cell contents", 4096 + 3000, 8192}};
  for (const Case& c : cases) {
    std::string bytes = ReadBytes(good);
    ASSERT_GE(bytes.size(), c.to);
    for (size_t i = c.from; i < c.to; ++i) bytes[i] = '\x7f';
    const std::string path = dir.File(std::string("damaged-") + std::to_string(c.from) + ".db");
    WriteBytes(path, bytes);
    std::string error;
    EXPECT_EQ(SqliteStore::Open(path, &error), nullptr) << c.name;
    EXPECT_NE(error.find("damaged"), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.name << ": one line: " << error;
    EXPECT_EQ(ReadBytes(path), bytes) << c.name;
  }
}

TEST(StoreAtStart, ADatabaseThatIsNotOursIsRefusedEvenWhenEmpty) {
  struct Case {
    const char* name;
    const char* sql;
  } cases[] = {
      {"another program's application id, no tables", "PRAGMA application_id=1234"},
      {"a schema version of somebody else's, no tables", "PRAGMA user_version=7"},
      {"our application id on somebody else's table", "PRAGMA application_id=1145653063; CREATE TABLE notes(t TEXT)"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.File("progress.db");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK) << c.name;
    sqlite3_close(db);
    const std::string before = ReadBytes(path);
    ASSERT_FALSE(before.empty()) << c.name;
    std::string error;
    EXPECT_EQ(SqliteStore::Open(path, &error), nullptr) << c.name;
    EXPECT_NE(error.find(path), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(ReadBytes(path), before) << c.name << ": the file must not change";
  }
}

TEST(StoreLock, ASecondCopyOnTheSameFileIsRefusedUntilTheFirstCloses) {
  TempDir dir;
  const std::string path = dir.File("progress.db");
  auto first = MustOpen(path);
  first->WriteInt("k", 1);
  std::string error;
  EXPECT_EQ(SqliteStore::Open(path, &error), nullptr);
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_NE(error.find("another copy"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  // Another process likewise.
  pid_t child = fork();
  if (child == 0) {
    std::string why;
    _exit(SqliteStore::Open(path, &why) ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a second process opened the store";
  first.reset();
  auto second = MustOpen(path);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->ReadInt("k"), 1);
}

}  // namespace
