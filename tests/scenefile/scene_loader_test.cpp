/*
 * Checks the scene loader by loading small JSON texts and reading the built objects back by path.
 * Load passes each text to the loader under the name scene.json, and At and Get turn a path into
 * an object or a component of it. Where whole components are compared, their fields are walked
 * through the type description and printed with FieldValueToJson, so the tests do not list the
 * fields by hand. kAllKinds and kTemplates are each shared by several tests, so a change to either
 * text must suit all its users. Bad texts are checked by the exact message of the SceneFileError
 * they raise.
 */
#include "engine/scenefile/scene_loader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "engine/scenefile/embedded.h"
#include "engine/scenefile/field_json.h"
#include "engine/scenefile/scene_paths.h"
#include "probe_components.h"

namespace {

using engine::LoadSceneText;
using engine::SceneFileError;
using scenetest::LoaderMarker;
using scenetest::LoaderOtherMarker;
using scenetest::LoaderProbe;

std::unique_ptr<engine::Scene> Load(std::string_view text) { return LoadSceneText(text, "scene.json"); }

// Throws rather than returning null, so a wrong path shows up as a failed test that names the path
// instead of a crash. Paths may start at a scene root or at a template, and may carry an index
// such as Piece[1].
host::SceneObject& At(const engine::Scene& scene, std::string_view path) {
  host::SceneObject* o = engine::FindObjectByPath(scene, path);
  if (!o) throw std::runtime_error("no object " + std::string(path));
  return *o;
}

// T has to be written at the call, since no argument reveals it. When an object holds several
// components of type T, this gives the first.
template <class T>
T& Get(const engine::Scene& scene, std::string_view path) {
  T* c = At(scene, path).GetComponent<T>();
  if (!c) throw std::runtime_error("no component on " + std::string(path));
  return *c;
}

// --- Every field kind ---

const char* kAllKinds = R"({
  "objects": [
    {"name": "World", "children": [
      {"name": "Target", "components": [{"type": "LoaderOtherMarker"}, {"type": "LoaderMarker", "_value": 5},
                                        {"type": "LoaderMarker", "_value": 6}]},
      {"name": "Probe", "components": [{
        "type": "LoaderProbe",
        "_flag": true, "_speed": 0.1, "_label": "LEVEL ", "_size": [1.5, 2],
        "_offset": [1, -2, 3.25], "_v4": [1, 2, 3, 4], "_tint": [0.5, 0.25, 1, 0.75],
        "_turn": [0, 90, 0], "_mood": "Angry",
        "_target": "World/Target", "_marker": "World/Target", "_anyComponent": "World/Target#LoaderMarker",
        "_picture": "grass_mask", "_numbers": [3, -1, 2147483647],
        "_objects": ["World/Target", null, "World"], "_markers": ["World/Target#LoaderMarker", ""],
        "_sides": [{"Neighbor": "World/Target", "Open": true, "Weight": 2.5, "Marks": [1, 2]}, {}],
        "_side": {"Open": true}
      }]}
    ]}
  ]
})";

// Compares each value in the field's own C++ type. The scene text leaves out _count on purpose, to
// show that an unnamed field is not reset.
TEST(SceneLoader, ReadsEveryFieldKind) {
  auto scene = Load(kAllKinds);
  auto& p = Get<LoaderProbe>(*scene, "World/Probe");
  host::SceneObject& target = At(*scene, "World/Target");
  EXPECT_TRUE(p._flag);
  EXPECT_EQ(p._count, 7) << "fields the file does not name keep their code defaults";
  // JSON numbers are read as doubles, so 0.1 has to be narrowed to the very float that the literal
  // 0.1f gives.
  EXPECT_EQ(p._speed, 0.1f);
  EXPECT_EQ(p._label, "LEVEL ");
  EXPECT_EQ(p._size, (host::Vec2{1.5f, 2}));
  EXPECT_TRUE(p._offset.ExactlyEquals({1, -2, 3.25f}));
  EXPECT_EQ(p._v4, (host::Vec4{1, 2, 3, 4}));
  EXPECT_EQ(p._tint, (host::Color{0.5f, 0.25f, 1, 0.75f}));
  // Three numbers are Euler angles in degrees; four would be the quaternion's own components.
  EXPECT_EQ(p._turn, host::Quat::Euler(0, 90, 0));
  EXPECT_EQ(p._mood, scenetest::Mood::Angry);
  EXPECT_EQ(p._target.Get(), &target);
  // Target holds a LoaderOtherMarker, then LoaderMarkers with the values 5 and 6. A path without a
  // type must pass over the first component, which is of another kind, and stop at the one holding
  // 5.
  EXPECT_EQ(p._marker.Get(), target.GetComponent<LoaderMarker>()) << "the first component of the field's kind";
  EXPECT_EQ(p._marker->_value, 5);
  EXPECT_EQ(p._anyComponent.Get(), target.Components()[1]) << "path#Type takes the first of that type";
  EXPECT_EQ(p._picture.name, "grass_mask");
  // 2147483647 is the largest 32-bit integer and must still be accepted; one more is refused in
  // the table of bad files.
  EXPECT_THAT(p._numbers, testing::ElementsAre(3, -1, 2147483647));
  ASSERT_EQ(p._objects.size(), 3u);
  EXPECT_EQ(p._objects[0].Get(), &target);
  // A null in a list keeps its place as an unset reference, so the entries after it do not move
  // up. The empty string in _markers below does the same.
  EXPECT_FALSE(p._objects[1].IsSet());
  EXPECT_EQ(p._objects[2].Get(), &At(*scene, "World"));
  ASSERT_EQ(p._markers.size(), 2u);
  EXPECT_EQ(p._markers[0]->_value, 5);
  EXPECT_FALSE(p._markers[1].IsSet());
  ASSERT_EQ(p._sides.size(), 2u);
  EXPECT_EQ(p._sides[0].Neighbor.Get(), &target);
  EXPECT_TRUE(p._sides[0].Open);
  EXPECT_EQ(p._sides[0].Weight, 2.5f);
  EXPECT_THAT(p._sides[0].Marks, testing::ElementsAre(1, 2));
  // The second record is written as {}, so it still makes a list entry, with its members at their
  // defaults.
  EXPECT_FALSE(p._sides[1].Open);
  EXPECT_TRUE(p._side.Open);
}

// Covers the second way of writing some kinds: an enum as its number, a rotation as four
// components, an int with a decimal point and a colour without alpha.
TEST(SceneLoader, EnumsByNumberAndQuaternionsByComponents) {
  auto scene = Load(R"({"objects": [{"name": "P", "components": [
      {"type": "LoaderProbe", "_mood": 3, "_turn": [0, 0.7071068, 0, 0.7071068], "_count": 4.0,
       "_tint": [1, 0, 0]}]}]})");
  auto& p = Get<LoaderProbe>(*scene, "P");
  // The number is the enumerator's value, not its position among the names: there are only two
  // names, Calm and Angry, and 3 means Angry.
  EXPECT_EQ(p._mood, scenetest::Mood::Angry);
  // The components come in the order x, y, z, w. A turn of 90 degrees about y has sin 45 in y and
  // cos 45 in w, both 0.7071068.
  EXPECT_EQ(p._turn, host::Quat::Euler(0, 90, 0));
  EXPECT_EQ(p._count, 4) << "a whole number written with a point is still whole";
  EXPECT_EQ(p._tint, (host::Color{1, 0, 0, 1})) << "three channels mean opaque";
}

// Printing and loading must be inverse for each field of the probe. Taking the fields from the
// type description means that a field added to LoaderProbe is covered without touching this test.
TEST(SceneLoader, FieldsPrintedAsJsonLoadBackTheSame) {
  auto scene = Load(kAllKinds);
  host::Component& original = Get<LoaderProbe>(*scene, "World/Probe");
  // The description lists fields only, so the type key, which a component entry cannot do without,
  // is put in first.
  nlohmann::json entry = {{"type", "LoaderProbe"}};
  for (const auto& f : original.Type().record.fields)
    entry[f.name] = engine::FieldValueToJson(*f.type, f.address(&original), *scene);

  // The printed component goes back into the same document, in place of the one it came from:
  // children[1] is Probe, beside Target at children[0]. References such as World/Target would
  // dangle in a scene holding the probe alone.
  nlohmann::json doc = nlohmann::json::parse(kAllKinds);
  doc["objects"][0]["children"][1]["components"][0] = entry;
  auto again = Load(doc.dump());
  host::Component& copy = Get<LoaderProbe>(*again, "World/Probe");
  for (const auto& f : original.Type().record.fields)
    EXPECT_EQ(engine::FieldValueToJson(*f.type, f.address(&copy), *again),
              engine::FieldValueToJson(*f.type, f.address(&original), *scene))
        << f.name;
  // The float 0.1f widened to a double is about 0.10000000149, which would not equal 0.1 here. The
  // printer has to choose the shortest decimal that reads back as the same float.
  EXPECT_EQ(entry["_speed"], 0.1) << "floats print in their shortest form";
  EXPECT_EQ(entry["_mood"], "Angry");
  // A component reference prints with its type after the #, because the path alone would not say
  // which of Target's components is meant.
  EXPECT_EQ(entry["_anyComponent"], "World/Target#LoaderMarker");
}

// --- Objects ---

TEST(SceneLoader, BuildsTheHierarchyWithTransformsAndFlags) {
  // The root carries position, rotation and scale together, so that a child's world position shows
  // whether they are combined in the right order.
  auto scene = Load(R"({"objects": [
    {"name": "Root", "tag": "Ground", "layer": 9, "position": [10, 0, 0], "rotation": [0, 90, 0], "scale": [2, 2, 2],
     "children": [
       {"name": "A", "position": [0, 0, 1]},
       {"name": "B", "active": false, "children": [{"name": "Deep"}]},
       {"name": "C", "components": [{"type": "LoaderMarker", "enabled": false}]}
     ]},
    {"name": "Second"}
  ]})");
  host::SceneObject& root = At(*scene, "Root");
  EXPECT_EQ(root.Tag(), "Ground");
  EXPECT_EQ(root.Layer(), 9);
  EXPECT_EQ(root.LocalRotation(), host::Quat::Euler(0, 90, 0));
  EXPECT_EQ(root.LocalScale(), host::Vec3(2, 2, 2));
  ASSERT_EQ(root.ChildCount(), 3);
  EXPECT_EQ(root.Child(0)->Name(), "A");
  EXPECT_EQ(root.Child(2)->Name(), "C");
  host::SceneObject& a = At(*scene, "Root/A");
  EXPECT_EQ(a.LocalPosition(), host::Vec3(0, 0, 1)) << "positions are local to the parent";
  // A's local (0, 0, 1) is scaled to (0, 0, 2), turned about y to (2, 0, 0), then moved by the
  // root's (10, 0, 0) to (12, 0, 0).
  EXPECT_EQ(a.Position(), host::Vec3(12, 0, 0)) << "turned 90 degrees about y and scaled by 2";
  EXPECT_FALSE(At(*scene, "Root/B").ActiveSelf());
  // ActiveSelf is the object's own flag, so Deep keeps true although its parent B was written
  // inactive.
  EXPECT_TRUE(At(*scene, "Root/B/Deep").ActiveSelf());
  EXPECT_FALSE(At(*scene, "Root/C").GetComponent<LoaderMarker>()->Enabled());
  EXPECT_FALSE(At(*scene, "Root").IsTemplate());
  // The scene takes its name from the name handed to the loader along with the text; the JSON has
  // no key for it.
  EXPECT_EQ(scene->name, "scene.json");
}

// Indices count from 0, and a path without one means the first of the namesakes. So Zone/Piece
// reaches the value 0 and Zone/Piece[2] the value 2.
TEST(SceneLoader, SameNamedSiblingsAreReachedByIndex) {
  auto scene = Load(R"({"objects": [{"name": "Zone", "children": [
      {"name": "Piece", "components": [{"type": "LoaderMarker", "_value": 0}]},
      {"name": "Piece", "components": [{"type": "LoaderMarker", "_value": 1}]},
      {"name": "Piece", "components": [{"type": "LoaderMarker", "_value": 2}]}]},
    {"name": "P", "components": [{"type": "LoaderProbe", "_markers": ["Zone/Piece", "Zone/Piece[2]"]}]}]})");
  auto& p = Get<LoaderProbe>(*scene, "P");
  EXPECT_EQ(p._markers[0]->_value, 0);
  EXPECT_EQ(p._markers[1]->_value, 2);
  host::SceneObject& second = At(*scene, "Zone/Piece[1]");
  EXPECT_EQ(second.GetComponent<LoaderMarker>()->_value, 1);
  // ObjectPath has to write the index itself. Without it the path would lead back to the first
  // Piece, and references printed from it would change their target.
  EXPECT_EQ(engine::ObjectPath(*scene, second), "Zone/Piece[1]");
}

// --- Templates and instances ---

const char* kTemplates = R"({
  "objects": [
    {"name": "World", "children": [
      {"name": "Island_1", "instance": "Island", "position": [5, 0, 0]},
      {"name": "Island_2", "instance": "Island", "tag": "Other",
       "components": [{"type": "LoaderProbe", "_speed": 9}, {"type": "LoaderOtherMarker", "_value": 4}],
       "children": [{"name": "Zone", "active": false, "components": [{"type": "LoaderMarker", "_value": 22}]},
                    {"name": "Extra"}]}
    ]},
    {"name": "Spawner", "components": [{"type": "LoaderProbe", "_target": "Coin"}]}
  ],
  "templates": [
    {"name": "Island", "tag": "Island", "components": [
       {"type": "LoaderProbe", "_speed": 1, "_label": "from template", "_target": "Island/Zone",
        "_marker": "Island/Zone", "_objects": ["World/Island_1"]}],
     "children": [{"name": "Zone", "components": [{"type": "LoaderMarker", "_value": 11}]}]},
    {"name": "Coin", "components": [{"type": "LoaderMarker", "_value": 99}]}
  ]
})";

// A path that begins with a template's name reaches into the template, which is how Spawner can
// point at Coin. The template is still absent from the roots, so walking the roots does not meet
// it.
TEST(SceneLoader, TemplatesAreNotInTheSceneButCanBeReferenced) {
  auto scene = Load(kTemplates);
  host::SceneObject& coin = At(*scene, "Coin");
  EXPECT_TRUE(coin.IsTemplate());
  EXPECT_TRUE(At(*scene, "Island/Zone").IsTemplate()) << "a template's children belong to the template";
  EXPECT_EQ(Get<LoaderProbe>(*scene, "Spawner")._target.Get(), &coin);
  for (host::SceneObject* r : scene->Roots()) EXPECT_NE(r->Name(), "Island") << "templates are kept apart";
  ASSERT_EQ(scene->Templates().size(), 2u);
}

// Follows Island_1, which overrides nothing but its name and position, so what else it holds must
// come from the template.
TEST(SceneLoader, AnInstanceIsACopyOfItsTemplate) {
  auto scene = Load(kTemplates);
  host::SceneObject& island = At(*scene, "World/Island_1");
  EXPECT_FALSE(island.IsTemplate());
  EXPECT_EQ(island.Tag(), "Island");
  EXPECT_EQ(island.LocalPosition(), host::Vec3(5, 0, 0));
  auto& probe = Get<LoaderProbe>(*scene, "World/Island_1");
  EXPECT_EQ(probe._speed, 1.0f);
  EXPECT_EQ(probe._label, "from template");
  host::SceneObject& zone = At(*scene, "World/Island_1/Zone");
  // The template writes Island/Zone. In this copy that has to become World/Island_1/Zone, or every
  // instance would share the template's own zone.
  EXPECT_EQ(probe._target.Get(), &zone) << "a reference into the template points into the copy";
  EXPECT_EQ(probe._marker.Get(), zone.GetComponent<LoaderMarker>());
  // World/Island_1 lies outside the template, so the path is kept as it is. It names this very
  // instance, which is why the expected target is the copy itself.
  EXPECT_EQ(probe._objects[0].Get(), &island) << "a reference out of the template stays as written";
  auto& templateProbe = Get<LoaderProbe>(*scene, "Island");
  // Redirecting the references of the copies must not write through to the template they were
  // copied from.
  EXPECT_EQ(templateProbe._target.Get(), &At(*scene, "Island/Zone")) << "the template itself points into itself";
}

// Override entries are matched to what the template holds, components by type and children by
// name. A match is changed in place, and an entry without a match is added.
TEST(SceneLoader, AnInstanceOverridesKeysComponentsAndChildrenByName) {
  auto scene = Load(kTemplates);
  host::SceneObject& island = At(*scene, "World/Island_2");
  EXPECT_EQ(island.Tag(), "Other");
  // The LoaderProbe entry finds the template's probe and changes it; the LoaderOtherMarker entry
  // finds no partner and becomes the second component.
  ASSERT_EQ(island.Components().size(), 2u) << "one overridden, one added";
  auto& probe = Get<LoaderProbe>(*scene, "World/Island_2");
  EXPECT_EQ(probe._speed, 9.0f) << "an overridden field";
  EXPECT_EQ(probe._label, "from template") << "fields the override does not name stay as in the template";
  EXPECT_EQ(island.GetComponent<LoaderOtherMarker>()->_value, 4);
  ASSERT_EQ(island.ChildCount(), 2) << "Zone overridden in place, Extra added";
  host::SceneObject& zone = At(*scene, "World/Island_2/Zone");
  EXPECT_FALSE(zone.ActiveSelf());
  EXPECT_EQ(zone.GetComponent<LoaderMarker>()->_value, 22);
  // Only the value changes from 11 to 22. A second LoaderMarker here would mean the override was
  // added beside the template's component.
  EXPECT_EQ(zone.Components().size(), 1u);
  // The reference comes from the template while Zone is changed by the instance, so both have to
  // end at the same child object.
  EXPECT_EQ(probe._target.Get(), &zone);
  EXPECT_EQ(island.Child(1)->Name(), "Extra");
  // The first copy is untouched by the second's overrides.
  EXPECT_EQ(At(*scene, "World/Island_1/Zone").GetComponent<LoaderMarker>()->_value, 11);
}

// References must survive two rounds of copying. Leaf refers to itself, so its target becomes
// Pair/Left when copied into Pair and A1/Left when Pair is copied into the scene. Right replaces
// that target with Pair/Left, which must likewise turn into A1/Left or A2/Left.
TEST(SceneLoader, TemplatesMayContainInstancesOfOtherTemplates) {
  auto scene = Load(R"({
    "objects": [{"name": "A1", "instance": "Pair"}, {"name": "A2", "instance": "Pair"}],
    "templates": [
      {"name": "Pair", "children": [{"name": "Left", "instance": "Leaf"}, {"name": "Right", "instance": "Leaf",
         "components": [{"type": "LoaderProbe", "_target": "Pair/Left"}]}]},
      {"name": "Leaf", "components": [{"type": "LoaderProbe", "_target": "Leaf"}]}
    ]})");
  // Two instances are needed: with one, a reference wrongly tied to the first copy would not show.
  for (const char* root : {"A1", "A2"}) {
    std::string r = root;
    auto& left = Get<LoaderProbe>(*scene, r + "/Left");
    auto& right = Get<LoaderProbe>(*scene, r + "/Right");
    EXPECT_EQ(left._target.Get(), &At(*scene, r + "/Left")) << "a leaf's reference to itself follows each copy";
    EXPECT_EQ(right._target.Get(), &At(*scene, r + "/Left")) << "an override inside a template follows each copy";
  }
}

// Later copies take a template's fields as the first copy read them: every kind must come
// out as in the template itself, references into the template following each copy.
TEST(SceneLoader, EveryCopyOfATemplateHoldsEveryFieldKindAsTheTemplateDoes) {
  // The template mixes references to itself, to its child Inner and to Target outside it. Only the
  // first two may change from copy to copy.
  auto scene = Load(R"({
    "objects": [{"name": "Target", "components": [{"type": "LoaderMarker", "_value": 5}]},
                {"name": "A", "instance": "T"}, {"name": "B", "instance": "T"},
                {"name": "C", "instance": "T", "components": [{"type": "LoaderProbe", "_speed": 2, "_label": "C"}]},
                {"name": "D", "instance": "T"}],
    "templates": [{"name": "T", "children": [{"name": "Inner", "components": [{"type": "LoaderMarker"}]}],
      "components": [{"type": "LoaderProbe",
        "_flag": true, "_count": -3, "_speed": 0.1, "_label": "LEVEL ", "_size": [1.5, 2],
        "_offset": [1, -2, 3.25], "_v4": [1, 2, 3, 4], "_tint": [0.5, 0.25, 1], "_turn": [0, 90, 0],
        "_mood": "Angry", "_target": "T/Inner", "_marker": "Target", "_anyComponent": "T/Inner#LoaderMarker",
        "_picture": "grass_mask", "_numbers": [3, -1], "_objects": ["Target", null, "T"],
        "_markers": ["T/Inner", ""], "_sides": [{"Neighbor": "T/Inner", "Open": true, "Marks": [1]}],
        "_side": {"Weight": 2.5}}]}]})");
  const host::Component& original = Get<LoaderProbe>(*scene, "T");
  // Rewrites the template's printed text to what a copy should print. For copy B, "T/Inner"
  // becomes "B/Inner" and "T" becomes "B", while "Target" stays because its T is followed by
  // neither a slash nor a quote. The search resumes at any quoted T, hence the second look at the
  // character after it.
  auto inCopy = [](std::string text, const std::string& copy) {  // "T/..." and "T" as the copy's
    for (const char* end : {"/", "\""})
      for (size_t at = text.find(std::string("\"T") + end); at != std::string::npos; at = text.find("\"T", at + 1))
        if (text.compare(at + 2, 1, end) == 0) text.replace(at + 1, 1, copy);
    return text;
  };
  // The order matters: A is the first copy, B a plain later one, C overrides two fields, and D
  // shows that what C overrode does not pass into the next copy.
  for (const std::string copy : {"A", "B", "C", "D"}) {
    host::Component& c = Get<LoaderProbe>(*scene, copy);
    for (const auto& f : original.Type().record.fields) {
      // The expected value starts from the template's own field, so the table of values is not
      // repeated here.
      std::string want = engine::FieldValueToJson(*f.type, f.address(const_cast<host::Component*>(&original)), *scene).dump();
      // The strings are compared as printed JSON, so a whole float carries its .0 and a string its
      // quotes.
      if (copy == "C" && f.name == "_speed") want = "2.0";
      if (copy == "C" && f.name == "_label") want = "\"C\"";
      EXPECT_EQ(engine::FieldValueToJson(*f.type, f.address(&c), *scene).dump(), inCopy(want, copy))
          << copy << " " << f.name;
    }
  }
  // Checks the last copy by pointer as well, since equal text alone would rest on ObjectPath and
  // the lookup agreeing.
  EXPECT_EQ(Get<LoaderProbe>(*scene, "D")._target.Get(), &At(*scene, "D/Inner"));
  EXPECT_EQ(Get<LoaderProbe>(*scene, "D")._marker->_value, 5);
}

// --- Identity ---

TEST(SceneLoader, IdsAreExplicitOrDerivedFromThePathTheSameOnEveryLoad) {
  // Mixes an explicit id, namesakes without one, and two instances of a template that has an
  // explicit id and a child without.
  const char* text = R"({"objects": [
      {"name": "World", "children": [{"name": "Island", "id": -12}, {"name": "Island"}, {"name": "Island"},
                                     {"name": "Copy", "instance": "T"}, {"name": "Copy2", "instance": "T"}]}],
    "templates": [{"name": "T", "id": 77, "children": [{"name": "Inner"}]}]})";
  auto first = Load(text);
  auto second = Load(text);
  std::set<host::ObjectId> ids;
  size_t count = 0;
  first->ForEach([&](host::SceneObject& o) {
    ++count;
    ids.insert(o.Id());
    // The two loads share no objects, so the counterpart is looked up by path. Namesakes can be
    // told apart this way because the path carries their index.
    host::SceneObject* twin = engine::FindObjectByPath(*second, engine::ObjectPath(*first, o));
    // Inside the lambda a failed ASSERT leaves only this call, and the walk goes on with the next
    // object.
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->Id(), o.Id()) << engine::ObjectPath(*first, o) << " on a second load";
  });
  // A repeated id is stored once in the set, which would then be smaller than the number of
  // objects visited.
  EXPECT_EQ(ids.size(), count) << "ids are distinct";
  EXPECT_EQ(At(*first, "World/Island").Id(), -12);
  EXPECT_EQ(At(*first, "T").Id(), 77);
  // Copy and Copy2 would otherwise both be 77, and the ids would no longer be distinct.
  EXPECT_NE(At(*first, "World/Copy").Id(), 77) << "a copy does not take the template's explicit id";
  host::ObjectId derived = At(*first, "World/Island[1]").Id();
  // The id can be computed from the path text alone, without a scene. The bounds below keep
  // derived ids positive and within 32 bits, so they cannot meet a negative explicit id such as
  // -12.
  EXPECT_EQ(derived, engine::DerivedObjectId("World/Island[1]"));
  EXPECT_GT(derived, 0);
  EXPECT_LE(derived, INT32_MAX);
  // Inner has no id in the template, and its path differs between the two copies, so each gets its
  // own.
  EXPECT_NE(At(*first, "World/Copy/Inner").Id(), At(*first, "World/Copy2/Inner").Id());
}

TEST(SceneLoader, DerivedIdsDoNotDependOnOtherObjects) {
  auto a = Load(R"({"objects": [{"name": "World", "children": [{"name": "Island_2_3"}]}]})");
  // Here World is the second root and the island the second child, yet its path is still
  // World/Island_2_3. Deriving the id from positions or from a running count would change it.
  auto b = Load(R"({"objects": [{"name": "Before"}, {"name": "World", "children": [{"name": "New"},
                                 {"name": "Island_2_3"}]}]})");
  EXPECT_EQ(At(*a, "World/Island_2_3").Id(), At(*b, "World/Island_2_3").Id())
      << "adding objects elsewhere keeps an island's id, so its saved purchase is found again";
}

TEST(SceneLoader, ADerivedIdGivesWayToAnExplicitOne) {
  // Forces the clash: A is given exactly the id that B's path would derive. B must then move to
  // another one, and the test leaves open which.
  host::ObjectId taken = engine::DerivedObjectId("B");
  auto scene = Load(R"({"objects": [{"name": "A", "id": )" + std::to_string(taken) + R"(}, {"name": "B"}]})");
  EXPECT_EQ(At(*scene, "A").Id(), taken);
  EXPECT_NE(At(*scene, "B").Id(), taken);
}

// --- Bad files ---

struct BadFile {
  // Names the case in a failure report; the loader does not see it.
  const char* what;
  std::string text;
  // The complete text of the exception, compared character for character, so rewording a message
  // means changing its rows here.
  std::string message;
};

// A syntax error is placed by line and column, since no document exists yet. A fault in a
// well-formed document is placed by line and by the path of keys and indices to the value.
TEST(SceneLoader, RefusesABadFileWithOneMessageNamingThePlaceAndTheFault) {
  const BadFile cases[] = {
      {"syntax", R"({"objects": [{"name": "A",}]})",
       "scene.json:1:27: syntax error while parsing object key - unexpected '}'; expected string literal"},
      {"empty file", "", "scene.json:1:1: the file is empty"},
      {"syntax on a later line", "{\n  \"objects\": [\n    {\"name\": \"A\"}\n    {\"name\": \"B\"}\n  ]\n}",
       "scene.json:4:5: syntax error while parsing array - unexpected '{'; expected ']'"},
      {"not an object", "[1, 2]", "scene.json:1: a scene file must hold a JSON object, got an array of 2"},
      {"unknown top key", R"({"object": []})",
       "scene.json:1: /object: unknown key \"object\" (a scene has objects and templates)"},
      {"objects not an array", R"({"objects": {}})", "scene.json:1: /objects: expected an array of objects, got an object"},
      {"object not an object", R"({"objects": [3]})",
       "scene.json:1: /objects/0: an object must be a JSON object, got the number 3"},
      {"missing name", R"({"objects": [{"tag": "Piece"}]})", "scene.json:1: /objects/0: an object needs a \"name\""},
      {"slash in a name", R"({"objects": [{"name": "A/B"}]})",
       "scene.json:1: /objects/0/name: a name cannot hold \"/\" (it separates the names of a path)"},
      {"misspelt key", R"({"objects": [{"name": "A", "positon": [0, 0, 0]}]})",
       "scene.json:1: /objects/0/positon: unknown key \"positon\" (an object has name, id, tag, layer, active, "
       "position, rotation, scale, components, children, instance)"},
      {"short position", R"({"objects": [{"name": "A", "position": [1, 2]}]})",
       "scene.json:1: /objects/0/position: expected a vector as an array of 3 numbers, got an array of 2"},
      {"layer out of range", R"({"objects": [{"name": "A", "layer": 32}]})",
       "scene.json:1: /objects/0/layer: expected a layer from 0 to 31, got the number 32"},
      {"unknown component", R"({"objects": [{"name": "A", "components": [{"type": "Dug"}]}]})",
       "scene.json:1: /objects/0/components/0/type: unknown component type \"Dug\""},
      {"component without type", R"({"objects": [{"name": "A", "components": [{"_value": 1}]}]})",
       "scene.json:1: /objects/0/components/0: a component needs a \"type\""},
      {"unknown field", R"({"objects": [{"name": "A", "components": [{"type": "LoaderMarker", "_valeu": 1}]}]})",
       "scene.json:1: /objects/0/components/0/_valeu: LoaderMarker has no field \"_valeu\""},
      {"string for a number",
       "{\"objects\": [\n {\"name\": \"A\",\n  \"components\": [\n   {\"type\": \"LoaderProbe\",\n    \"_speed\": \"fast\"}]}]}",
       "scene.json:5: /objects/0/components/0/_speed: expected a number, got a string"},
      {"fraction for an int", R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "_count": 1.5}]}]})",
       "scene.json:1: /objects/0/components/0/_count: expected a whole number, got 1.5"},
      {"int out of range",
       R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "_count": 2147483648}]}]})",
       "scene.json:1: /objects/0/components/0/_count: number 2147483648 is out of range for a 32-bit integer"},
      {"float out of range", R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "_speed": 1e39}]}]})",
       "scene.json:1: /objects/0/components/0/_speed: number 1e+39 is out of range for a 32-bit float"},
      {"number for a bool", R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "_flag": 1}]}]})",
       "scene.json:1: /objects/0/components/0/_flag: expected true or false, got the number 1"},
      {"unknown enum name", R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "_mood": "Sad"}]}]})",
       "scene.json:1: /objects/0/components/0/_mood: unknown value \"Sad\" (one of Calm, Angry)"},
      {"bad list element",
       R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "_numbers": [1, 2, "3"]}]}]})",
       "scene.json:1: /objects/0/components/0/_numbers/2: expected a whole number, got a string"},
      {"unknown record field",
       R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "_sides": [{"Nope": 1}]}]}]})",
       "scene.json:1: /objects/0/components/0/_sides/0/Nope: unknown field \"Nope\""},
      {"dangling object reference",
       R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "_target": "World/Nowhere"}]}]})",
       "scene.json:1: /objects/0/components/0/_target: dangling reference: no object \"World/Nowhere\""},
      {"dangling reference in a record",
       R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "_side": {"Neighbor": "B"}}]}]})",
       "scene.json:1: /objects/0/components/0/_side/Neighbor: dangling reference: no object \"B\""},
      {"object without the component",
       R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "_marker": "A"}]}]})",
       "scene.json:1: /objects/0/components/0/_marker: dangling reference: \"A\" has no component of the kind this "
       "field refers to"},
      {"reference to an unknown type",
       R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "_marker": "A#Nope"}]}]})",
       "scene.json:1: /objects/0/components/0/_marker: unknown component type \"Nope\" in reference \"A#Nope\""},
      {"reference to the wrong kind",
       R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "_marker": "A#LoaderProbe"}]}]})",
       "scene.json:1: /objects/0/components/0/_marker: LoaderProbe is not of the kind this field refers to"},
      {"reference that is not a string",
       R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "_target": 5}]}]})",
       "scene.json:1: /objects/0/components/0/_target: expected a reference as a path string or null, got the number 5"},
      {"duplicate id", R"({"objects": [{"name": "A", "id": 5}, {"name": "B", "id": 5}]})",
       "scene.json:1: /objects/1/id: id 5 is already the id of the object at /objects/0"},
      // Ids are given before the objects are built, yet a fault in building comes first and a
      // dangling reference after, as when ids were given after the building.
      {"duplicate id after a bad field value",
       R"({"objects": [{"name": "A", "id": 5}, {"name": "B", "id": 5, "components": [{"type": "LoaderProbe", "_target": 5}]}]})",
       "scene.json:1: /objects/1/components/0/_target: expected a reference as a path string or null, got the number 5"},
      {"duplicate id before a dangling reference",
       R"({"objects": [{"name": "A", "id": 5, "components": [{"type": "LoaderProbe", "_target": "Nowhere"}]}, {"name": "B", "id": 5}]})",
       "scene.json:1: /objects/1/id: id 5 is already the id of the object at /objects/0"},
      {"id not whole", R"({"objects": [{"name": "A", "id": 5.5}]})",
       "scene.json:1: /objects/0/id: expected a whole number, got the number 5.5"},
      {"unknown template", R"({"objects": [{"name": "A", "instance": "Islnd"}]})",
       "scene.json:1: /objects/0/instance: unknown template \"Islnd\""},
      {"template of itself", R"({"templates": [{"name": "T", "children": [{"name": "C", "instance": "T"}]}]})",
       "scene.json:1: /templates/0/children/0/instance: template \"T\" is an instance of itself"},
      {"template without a name", R"({"templates": [{"tag": "x"}]})",
       "scene.json:1: /templates/0: a template needs a \"name\""},
      {"template name twice", R"({"templates": [{"name": "T"}, {"name": "T"}]})",
       "scene.json:1: /templates/1/name: template name \"T\" is used twice"},
      {"key written twice", "{\"objects\": [{\"name\": \"A\",\n \"name\": \"B\"}]}",
       "scene.json:2: /objects/0/name: key \"name\" is written twice in one object"},
      {"fault inside a template shows the template's place",
       R"({"objects": [{"name": "A", "instance": "T"}], "templates": [{"name": "T", "components": [{"type": "LoaderProbe", "_target": "Gone"}]}]})",
       "scene.json:1: /templates/0/components/0/_target: dangling reference: no object \"Gone\""},
  };
  for (const BadFile& c : cases) {
    // Only SceneFileError is caught. An exception of another type, such as one escaping from the
    // JSON library, ends the whole test as a failure.
    try {
      Load(c.text);
      // Records the failure without leaving the loop, so the remaining rows are still tried.
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const SceneFileError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.what;
    }
  }
}

TEST(SceneLoader, AMissingFileIsNamed) {
  try {
    // Goes through LoadSceneFile because the fault lies in reading the file, before there is any
    // text to parse.
    engine::LoadSceneFile("no/such/scene.json");
    ADD_FAILURE() << "loaded";
  } catch (const SceneFileError& e) {
    // The message has to begin with the path as it was given; what follows these words is left
    // free.
    EXPECT_THAT(e.what(), testing::StartsWith("no/such/scene.json: cannot be read"));
  }
}

TEST(SceneLoader, AbsurdNestingIsRefusedNotOverflowed) {
  // The brackets are balanced, so this is well-formed JSON and not a syntax error. Code that
  // recursed once for each of the 100000 levels could run out of stack, which would end the test
  // program instead of failing one test.
  std::string deep = "{\"objects\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_THROW(Load(deep), SceneFileError);
}

// nlohmann's parser ends the text at a NUL byte after the value, but the nesting limit has
// always counted every bracket of the file.
TEST(SceneLoader, NestingPastANulByteAfterTheValueIsStillRefused) {
  // The NUL is appended as a character because a string literal holding it would be cut off there
  // when turned into a std::string. The 2000 brackets after it are twice the limit of 1000.
  const std::string text = std::string("{}") + '\0' + std::string(2000, '[');
  try {
    Load(text);
    FAIL() << "loaded";
  } catch (const SceneFileError& e) {
    // The message names the file alone, with no line or place in the document.
    EXPECT_STREQ(e.what(), "scene.json: nested deeper than 1000 levels");
  }
}

// A key that begins with // is passed over at the top level, in an object and in a component.
// Without that rule these keys would be refused as unknown, just like a misspelt one.
TEST(SceneLoader, NotesAreSkipped) {
  auto scene = Load(R"({"//": "a note", "objects": [{"name": "A", "// why": "x",
      "components": [{"type": "LoaderMarker", "// tuned": "by hand", "_value": 3}]}]})");
  EXPECT_EQ(Get<LoaderMarker>(*scene, "A")._value, 3);
}

TEST(EmbeddedScenes, TheDefaultWorldIsCompiledInAndLoads) {
  bool found = false;
  // The name is looked for first, so a scene that was not built in is reported apart from one that
  // is there but does not load. Wrapping the name in a string_view compares characters, not
  // addresses.
  for (const auto& s : engine::EmbeddedScenes())
    if (std::string_view(s.name) == "default_world.json") found = true;
  ASSERT_TRUE(found);
  EXPECT_NO_THROW(engine::LoadEmbeddedScene("default_world.json"));
  // An unknown name raises the same exception type as a bad file, so a caller needs only one
  // handler.
  EXPECT_THROW(engine::LoadEmbeddedScene("nope.json"), SceneFileError);
}

}  // namespace
