// The player is told while progress is not being saved, and the engine keeps retrying.
#include "engine/ui/store_notice.h"

#include <gtest/gtest.h>

#include "engine/store/sqlite_store.h"
#include "engine/ui/atlas.h"
#include "host/store.h"
#include "tests/store/failing_disk.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_world.h"

namespace {

// One value is written while the disk refuses writes, then the disk is freed and the same value
// has to reach the file with no second write, so only the engine's own retry can clear the notice.
TEST(StoreNotice, ShowsWhileWritesFailAndGoesOnceARetrySavesThem) {
  TempDir dir;
  const std::string path = dir.File("progress.db");
  FailingDisk disk;
  // Declared after dir and disk, so it is destroyed before them: the engine goes while the
  // database folder still exists.
  TestWorld world;
  std::string error;
  auto opened = engine::SqliteStore::Open(path, &error);
  ASSERT_NE(opened, nullptr) << error;
  // Taken before the pointer is moved into the engine; later checks on the store go through this
  // reference.
  engine::SqliteStore& store = *opened;
  world.engine().SetStore(std::move(opened));
  world.Start();
  auto* notice = world.engine().Find<engine::ui::StoreNotice>();
  ASSERT_NE(notice, nullptr);
  world.Step();
  EXPECT_EQ(notice->Text(), "");

  disk.SetFull(true);
  host::Store().WriteFloat("CurrentMoney", 12.5f);
  world.Step();
  EXPECT_NE(notice->Text().find("NOT BEING SAVED"), std::string::npos) << notice->Text();
  EXPECT_NE(notice->Text().find("No space left on the disk"), std::string::npos) << notice->Text();
  std::vector<engine::ui::UiQuad> quads;
  notice->AppendQuads(390, 844, quads);
  if (engine::ui::Atlas::Get().HasFont()) {
    ASSERT_GT(quads.size(), 10u) << "a band and its letters";
    for (const engine::ui::UiQuad& q : quads) {
      EXPECT_GE(q.x0, 0.0f) << "fits a narrow screen";
      EXPECT_LE(q.x1, 390.0f) << "fits a narrow screen";
    }
  }

  // The engine retries about once a second, with or without new writes.
  world.Step(1.0f / 60.0f, 90);
  // 90 frames of 1/60 s make 1.5 s, enough for a failed retry, which must neither drop the value
  // nor count it twice.
  EXPECT_EQ(store.UnsavedValues(), 1u);
  EXPECT_FALSE(notice->Text().empty());
  disk.SetFull(false);
  // 70 frames are about 1.17 s, longer than one retry interval.
  world.Step(1.0f / 60.0f, 70);
  EXPECT_EQ(store.UnsavedValues(), 0u);
  EXPECT_EQ(notice->Text(), "");
  quads.clear();
  notice->AppendQuads(390, 844, quads);
  EXPECT_TRUE(quads.empty());
}

}  // namespace
