// Hostile or mistaken scene files: each is refused with one located line, quickly, without
// a crash, a stack overflow or a pile of memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "engine/scenefile/asset_names.h"
#include "engine/scenefile/scene_loader.h"
#include "engine/ui/atlas.h"
#include "tests/support/hostile_scenes.h"
#include "tests/support/temp_dir.h"

namespace {

using engine::LoadSceneText;
using engine::SceneFileError;

// Returns the refusal as text, so a case can compare it in one line. A scene that loads yields
// "(loaded)", which matches no expected message and so reads plainly in the failure output.
// Another exception type is not caught here and fails the test that called.
std::string Refusal(const std::string& text) {
  try {
    LoadSceneText(text, "scene.json");
  } catch (const SceneFileError& e) {
    return e.what();
  }
  return "(loaded)";
}

// One bad scene and the refusal it must get. Since exact defaults to true, a case written with
// three values demands the whole line; a trailing false asks just for the part given, for messages
// whose line number or long list of names would clutter the case.
struct Hostile {
  const char* what;
  std::string text;
  std::string message;  // the whole line when exact, else a part of it
  bool exact = true;
};

void ExpectRefused(const Hostile& c) {
  std::string got = Refusal(c.text);
  if (c.exact) EXPECT_EQ(got, c.message) << c.what;
  else EXPECT_THAT(got, testing::HasSubstr(c.message)) << c.what;
  // Checked for partial matches too, where a line break outside the matched part would otherwise
  // go unnoticed.
  EXPECT_EQ(got.find('\n'), std::string::npos) << c.what << ": one line";
}

TEST(HostileScene, NumbersBeyondTheDoubleRangeAreRefusedWhereTheyAre) {
  const Hostile cases[] = {
      {"in a field", "{\"objects\": [{\"name\": \"A\",\n \"components\": [{\"type\": \"LoaderProbe\", \"_speed\": 1e999}]}]}",
       "scene.json:2: /objects/0/components/0/_speed: number 1e999 is beyond the range of a double"},
      {"negative, in a position", R"({"objects": [{"name": "A", "position": [0, -1e999, 0]}]})",
       "scene.json:1: /objects/0/position/1: number -1e999 is beyond the range of a double"},
      {"in a note", "{\"//\": 1E400, \"objects\": []}",
       "scene.json:1: /~1~1: number 1E400 is beyond the range of a double"},
      {"at the top", "-1e999", "scene.json:1: number -1e999 is beyond the range of a double"},
  };
  for (const Hostile& c : cases) ExpectRefused(c);
}

// The counterpart of the overflow cases: 1e-999 is too small for a double and is taken as zero, so
// a range check must tell underflow from overflow.
TEST(HostileScene, ANumberBelowTheSmallestDoubleIsZeroNotAFault) {
  EXPECT_NO_THROW(LoadSceneText(R"({"objects": [{"name": "A", "position": [1e-999, 0, 0]}]})", "scene.json"));
}

// Covers three limits, on template chains (64), object nesting (128) and total objects (2000000),
// and also a cycle. The messages name the entry that crosses the limit, not the root of the
// structure.
TEST(HostileScene, TemplatesPastTheLimitsAreRefusedWhereTheyCrossThem) {
  // T0 expands to 111,111 objects, the five templates to 123,455: the 17th copy crosses.
  std::string copies = TemplateLadder(5, 10);
  // The ladder's last character, the brace closing the document, gives way to an "objects" list,
  // and the brace is put back after the loop. With 16 copies the total is 123,455 + 16 * 111,111 =
  // 1,901,231; the 17th makes 2,012,342, over 2,000,000. Counting from 0, that copy is
  // /objects/16. The loop writes 20, so the refusal comes before the list ends.
  copies.replace(copies.size() - 1, 1, ", \"objects\": [");
  for (int k = 0; k < 20; ++k) copies += std::string(k ? ", " : "") + "{\"name\": \"Big\", \"instance\": \"T0\"}";
  copies += "]}";
  std::string cycle = TemplateLadder(3, 1);
  // The last "C0" in the text belongs to the last template, T2. The 4 skips the name with its
  // quotes, so the new key lands right after it and T2's child becomes a copy of T0. The chain T0,
  // T1, T2 then returns to its start, and the refusal is placed at the entry that closes the ring.
  cycle.insert(cycle.rfind("\"C0\"") + 4, ", \"instance\": \"T0\"");
  const Hostile cases[] = {
      {"a chain of templates 5,000 deep", TemplateLadder(5000, 1),
       "scene.json:65: /templates/63/children/0/instance: templates are instanced inside one another more than 64 "
       "deep (the limit of a scene)"},
      {"8 templates each with 10 copies of the next", TemplateLadder(8, 10),
       "scene.json:3: /templates/1/children/1: the scene would hold more than 2000000 objects (the limit of a scene)"},
      {"many copies of a big template", copies,
       "/objects/16: the scene would hold more than 2000000 objects (the limit of a scene)", false},
      {"objects nested 129 deep", "{\"objects\": [" + Nested(129, "{\"name\": \"Leaf\"}") + "]}",
       "/children/0: objects are nested more than 128 deep (the limit of a scene, copies of templates included)",
       false},
      {"a deep template copied deep", "{\"templates\": [" + Nested(100, "{\"name\": \"Leaf\"}") +
                                          "], \"objects\": [" + Nested(30, "{\"name\": \"Copy\", \"instance\": \"N\"}") + "]}",
       "/children/0/instance: objects are nested more than 128 deep", false},
      {"a template of itself, far down", cycle,
       "scene.json:4: /templates/2/children/0/instance: template \"T0\" is an instance of itself"},
  };
  // In the case of a deep template copied deep, neither part breaks the nesting limit alone: 100
  // levels in the template and 30 in the objects. Their sum is what passes 128, so depth has to be
  // counted through the copies.
  for (const Hostile& c : cases) ExpectRefused(c);
}

// The accepting side of the chain limit: 64 templates load, while the 5,000 deep chain above is
// refused at its 64th, index 63, for instancing one more.
TEST(HostileScene, AChainOfTemplatesAtTheLimitStillLoads) {
  auto scene = LoadSceneText(TemplateLadder(64, 1), "scene.json");
  host::SceneObject* o = scene->Templates().front();
  int levels = 1;
  // Each level has a single child, so the walk follows the one chain down and stops at the
  // childless leaf. Starting at 1 for the first template, it counts 64 templates and the last
  // one's child, 65 in all.
  while (o->ChildCount() == 1) {
    o = o->Child(0);
    ++levels;
  }
  EXPECT_EQ(levels, 65) << "every template in the chain copied into the one above, and the last one's child";
}

// In the second refused case the copy's first RigidBody entry pairs with the body that came from
// the template, and the next entry is the surplus one. That is why the message places the first
// body in /templates/0 although the copy has an entry of its own.
TEST(HostileScene, AnObjectHasAtMostOneRigidBody) {
  const Hostile cases[] = {
      {"two bodies", R"({"objects": [{"name": "A", "components": [{"type": "RigidBody"}, {"type": "SphereCollider"},
                                                               {"type": "RigidBody", "mass": 2}]}]})",
       "scene.json:2: /objects/0/components/2: a second RigidBody on one object (an object has at most one; the first "
       "is at /objects/0/components/0)"},
      {"a body added to a template's copy that has one",
       R"({"objects": [{"name": "A", "instance": "T", "components": [{"type": "RigidBody"}, {"type": "RigidBody"}]}],
           "templates": [{"name": "T", "components": [{"type": "RigidBody"}]}]})",
       "scene.json:1: /objects/0/components/1: a second RigidBody on one object (an object has at most one; the first "
       "is at /templates/0/components/0)"},
  };
  for (const Hostile& c : cases) ExpectRefused(c);
  // A copy's entry for the body it already has changes that body.
  auto scene = LoadSceneText(R"({"objects": [{"name": "A", "instance": "T", "components": [{"type": "RigidBody",
      "mass": 3}]}], "templates": [{"name": "T", "components": [{"type": "RigidBody"}, {"type": "SphereCollider"}]}]})",
                             "scene.json");
  // The template brings a body and a collider. Had the copy's entry been added instead of merged
  // there would be three components.
  EXPECT_EQ(scene->Roots().front()->Components().size(), 2u);
}

TEST(HostileScene, UnknownAssetNamesAreRefusedWhereTheyAreWritten) {
  // The full list is spelled out because the first case compares the whole line; a mesh added to
  // the engine or moved in its list has to be changed here as well.
  const std::string meshes = "(one of box, cylinder, sphere, capsule, plane, cone, coin, stone, digger, shovel, tree, "
                             "grass, grass_patch, market, shop)";
  const Hostile cases[] = {
      {"a mesh", R"({"objects": [{"name": "A", "components": [{"type": "MeshRenderer", "mesh": "bx"}]}]})",
       "scene.json:1: /objects/0/components/0/mesh: unknown mesh \"bx\" " + meshes},
      {"a material", R"({"objects": [{"name": "A", "components": [{"type": "MeshRenderer", "material": "shiny"}]}]})",
       "scene.json:1: /objects/0/components/0/material: unknown material \"shiny\" (one of lit, ground, grass, coin, "
       "water, unlit)"},
      {"a terrain's material", R"({"objects": [{"name": "A", "components": [{"type": "Terrain", "material": ""}]}]})",
       "/objects/0/components/0/material: unknown material \"\"", false},
      {"a burst's mesh in a template",
       R"({"templates": [{"name": "Dust", "components": [{"type": "ParticleBurst", "mesh": "Stone"}]}]})",
       "scene.json:1: /templates/0/components/0/mesh: unknown mesh \"Stone\"", false},
      {"a sprite", R"({"objects": [{"name": "A", "components": [{"type": "ScreenImage", "sprite": "pannel"}]}]})",
       "scene.json:1: /objects/0/components/0/sprite: unknown sprite \"pannel\" (one of white, panel, button,", false},
      {"a sprite in a list",
       R"({"objects": [{"name": "A", "components": [{"type": "UpgradeManager", "_shovelSpritesList": ["shovel_0", "shovel_9"]}]}]})",
       "scene.json:1: /objects/0/components/0/_shovelSpritesList/1: unknown sprite \"shovel_9\"", false},
      {"an override of a template's mesh",
       R"({"objects": [{"name": "A", "instance": "T", "components": [{"type": "MeshRenderer", "mesh": "cube"}]}],
           "templates": [{"name": "T", "components": [{"type": "MeshRenderer", "mesh": "coin"}]}]})",
       "scene.json:1: /objects/0/components/0/mesh: unknown mesh \"cube\"", false},
  };
  // The cases also fix that names are case-sensitive ("Stone" is refused, "stone" loads below),
  // that a template is checked though nothing copies it, that a list entry is named by its index,
  // and that an empty material is refused where an empty sprite is not.
  for (const Hostile& c : cases) ExpectRefused(c);
  // An empty picture is no picture.
  EXPECT_NO_THROW(LoadSceneText(R"({"objects": [{"name": "A", "components": [{"type": "ScreenImage", "sprite": ""},
      {"type": "MeshRenderer", "mesh": "stone", "material": "ground"}]}]})", "scene.json"));
}

TEST(HostileScene, AKeyWrittenTwiceIsFoundHoweverItIsWritten) {
  std::string many = "{\"objects\": [{\"name\": \"A\", \"components\": [{\"type\": \"LoaderProbe\"";
  // Forty note keys, "// 0" to "// 39", make the object large before "// 7" comes again, so the
  // repeat must be found across many keys and not just between neighbours.
  for (int k = 0; k < 40; ++k) many += ", \"// " + std::to_string(k) + "\": 0";
  many += ", \"// 7\": 1}]}]}";
  const Hostile cases[] = {
      {"once with an escape", R"({"objects": [{"name": "A", "n\u0061me": "B"}]})",
       "scene.json:1: /objects/0/name: key \"name\" is written twice in one object"},
      {"among many keys", many,
       "scene.json:1: /objects/0/components/0/~1~1 7: key \"// 7\" is written twice in one object"},
  };
  for (const Hostile& c : cases) ExpectRefused(c);
}

// Vectors are compared element by element, so the order must agree as well as the names. A picture
// added to the atlas needs its name at the same place in the accepted list.
TEST(HostileScene, TheSpriteNamesAcceptedAreTheAtlassPictures) {
  std::vector<std::string> drawn;
  for (const engine::ui::Sprite& s : engine::ui::Atlas::Get().Sprites()) drawn.push_back(s.name);
  std::vector<std::string> accepted(engine::SpriteNames().begin(), engine::SpriteNames().end());
  EXPECT_EQ(accepted, drawn);
}

// Opening a FIFO to read normally blocks until something opens it to write, and nothing here does.
// A loader that opened it that way would hang this test instead of failing it, so the kind of file
// has to be found out without waiting.
TEST(HostileScene, AFifoOrAFolderIsRefusedWithoutWaiting) {
  TempDir dir;
  const std::string fifo = dir.File("scene.json");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, dir.path.string()}) {
    try {
      engine::LoadSceneFile(path);
      // A non-fatal failure, so the folder is still tried when the FIFO was wrongly accepted.
      ADD_FAILURE() << path << ": loaded";
    } catch (const SceneFileError& e) {
      // The fault concerns the file itself, so the message has the path but no line or pointer.
      EXPECT_THAT(e.what(), testing::StartsWith(path + ": cannot be read: "));
      EXPECT_THAT(e.what(), testing::HasSubstr("not a regular file"));
    }
  }
}

}  // namespace
