// The places of the scene files' JSON document: a value's JSON pointer is worked out from the
// value (for messages), so it must be the pointer that names it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/scenefile/json_doc.h"

namespace {

TEST(JsonDocumentPlaces, AValueKnowsItsPointer) {
  const std::string text =
      R"({"objects":[{"name":"A","children":[{"name":"B"},{"name":"C","a/b":[1,[2,3]],"m~n":{"x":true}}]}],)"
      R"("templates":[], "q\"uote": "", "esc\u002fd": null})";
  engine::JsonDoc doc;
  ASSERT_TRUE(doc.Parse(text));
  const engine::JsonValue root = doc.Root();
  const engine::JsonValue c = root.find("objects")[0].find("children")[1];
  struct Case {
    engine::JsonValue value;
    const char* pointer;
  };
  const Case cases[] = {
      {root, ""},
      {root.find("objects"), "/objects"},
      {root.find("objects")[0], "/objects/0"},
      {root.find("objects")[0].find("name"), "/objects/0/name"},
      {c, "/objects/0/children/1"},
      {c.find("a/b")[1][0], "/objects/0/children/1/a~1b/1/0"},
      {c.find("m~n").find("x"), "/objects/0/children/1/m~0n/x"},
      {root.find("templates"), "/templates"},
      {root.find("q\"uote"), "/q\"uote"},
      {root.find("esc/d"), "/esc~1d"},
  };
  for (const Case& k : cases) {
    // A value tests true when it is present, whatever it holds: the empty list, the empty string
    // and the null in the text all pass here.
    ASSERT_TRUE(k.value) << k.pointer;
    EXPECT_EQ(k.value.pointer(), k.pointer);
  }
  EXPECT_FALSE(root.find("absent"));
  EXPECT_FALSE(c.find("a/b")[1].find("x"));  // an array has no members
}

TEST(JsonDocumentPlaces, AnObjectWithManyKeysFindsEachAndSaysWhereItIs) {
  std::string text = "{";
  // Writes k39 first and k0 last, so a key's number differs from its position. Each value equals
  // its key's number, which shows up a look-up that lands on the wrong member.
  for (int k = 40; k-- > 0;) text += (k < 39 ? "," : "") + std::string("\"k") + std::to_string(k) + "\":" + std::to_string(k);
  text += "}";
  engine::JsonDoc doc;
  ASSERT_TRUE(doc.Parse(text));
  for (int k = 0; k < 40; ++k) {
    const engine::JsonValue v = doc.Root().find("k" + std::to_string(k));
    ASSERT_TRUE(v);
    EXPECT_EQ(v.unsigned_integer(), static_cast<uint64_t>(k));
    EXPECT_EQ(v.pointer(), "/k" + std::to_string(k));
  }
}

}  // namespace
