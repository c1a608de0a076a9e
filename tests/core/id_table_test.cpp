// The scene's id table against a plain map, through growth and removals that shift runs back.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/id_table.h"

namespace {

using host::ObjectId;
using host::SceneObject;

// Distinct fake object addresses: the table only stores and compares them.
SceneObject* Fake(size_t i) { return reinterpret_cast<SceneObject*>(static_cast<uintptr_t>(16 * (i + 1))); }

struct IdCase {
  const char* name;
  ObjectId first;
  ObjectId step;
};

class IdTableCases : public ::testing::TestWithParam<IdCase> {};

TEST_P(IdTableCases, AgreesWithAMapThroughInsertsAndRemovals) {
  const IdCase& k = GetParam();
  engine::IdTable table;
  std::map<ObjectId, SceneObject*> expect;
  std::vector<ObjectId> given;
  for (size_t i = 0; i < 5000; ++i) {
    const ObjectId id = static_cast<ObjectId>(static_cast<uint64_t>(k.first) + i * static_cast<uint64_t>(k.step));
    given.push_back(id);
    EXPECT_TRUE(table.Insert(id, Fake(i)));
    expect[id] = Fake(i);
  }
  EXPECT_FALSE(table.Insert(given[7], Fake(99999)));  // listed already: kept as it was
  // Every third id goes, then some come back under other objects.
  for (size_t i = 0; i < given.size(); i += 3) {
    table.Erase(given[i]);
    expect.erase(given[i]);
  }
  table.Erase(k.first - 1);  // never listed
  for (size_t i = 0; i < given.size(); i += 6) {
    table.Assign(given[i], Fake(i + 7));
    expect[given[i]] = Fake(i + 7);
  }
  table.Assign(given[1], Fake(3));
  expect[given[1]] = Fake(3);
  EXPECT_EQ(table.Size(), expect.size());
  for (ObjectId id : given) {
    auto it = expect.find(id);
    EXPECT_EQ(table.Find(id), it == expect.end() ? nullptr : it->second) << "id " << id;
    EXPECT_EQ(table.Contains(id), it != expect.end());
  }
}

// Runtime ids count up from 2^40; file ids are small; copy ids are spread widely; negative
// and zero ids are ids too. Steps that are powers of two put many ids on one home slot.
INSTANTIATE_TEST_SUITE_P(Ids, IdTableCases,
                         ::testing::Values(IdCase{"Runtime", ObjectId{1} << 40, 1}, IdCase{"File", 1, 7},
                                           IdCase{"Spread", 12345, 0x2545f4914f6cdd1d},
                                           IdCase{"Negative", -2500, 1}, IdCase{"PowerOfTwo", 0, 1 << 20}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IdTable, EmptyTableFindsNothingAndErasesQuietly) {
  engine::IdTable table;
  EXPECT_EQ(table.Find(0), nullptr);
  table.Erase(42);
  EXPECT_EQ(table.Size(), 0u);
  EXPECT_TRUE(table.Insert(0, Fake(0)));
  table.Erase(0);
  EXPECT_EQ(table.Find(0), nullptr);
  EXPECT_EQ(table.Size(), 0u);
}

}  // namespace
