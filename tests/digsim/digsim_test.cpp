// Runs the built digsim program on scenes and scripts, as a tool or a scenario test would.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/hostile_scenes.h"
#include "tests/support/run_digsim.h"
#include "tests/support/temp_dir.h"

namespace {

using nlohmann::json;

using RunResult = DigsimResult;

std::string Data(const std::string& name) { return std::string(DIGGER_SOURCE_DIR) + "/tests/data/digsim/" + name; }

RunResult Digsim(const std::vector<std::string>& args) { return RunDigsim(args); }

// Runs the wallet scene and compares the printed lines in script order. The count is asserted
// first because the indexing below relies on five entries.
TEST(Digsim, PlaysAScriptAndPrintsJsonLines) {
  RunResult r = Digsim({Data("wallet_scene.json"), "--script", Data("wallet_script.json"), "--memory-store"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  auto printed = r.With("values");
  ASSERT_EQ(printed.size(), 5u) << r.out;
  EXPECT_EQ(printed[0], json::parse(R"({"frame":4,"object":"Wallet","component":"CurrencyManager",
                                        "values":{"CurrentMoney":12.5,"CurrentStones":3.0}})"));
  // The money is 12.5 at this point while the label reads "12", so the label shows whole units.
  EXPECT_EQ(printed[1]["values"], json::parse(R"({"text":"12"})")) << "a label reached through its registered field";
  EXPECT_EQ(printed[2]["values"], json::parse(R"({"_stoneCost":4.0,"StoneCost":4.0})")) << "a set field and a property";
  EXPECT_EQ(printed[3]["values"], json::parse(R"({"active":false,"activeInScene":false})"));
  EXPECT_EQ(printed[4]["values"], json::parse(R"({"name":"Wallet","id":4242,"tag":"Bank","position":[1.0,2.0,3.0],
                                                  "localScale":[1.0,1.0,1.0]})"));
  auto store = r.With("store");
  ASSERT_EQ(store.size(), 1u);
  // The whole object is compared, so an unexpected extra key in the store would fail as well as a
  // wrong value.
  EXPECT_EQ(store[0], json::parse(R"({"frame":6,"store":{"CurrentMoney":12.5,"CurrentStones":3.0}})"));
  // Parsed JSON does not keep the order of keys, so this looks at the raw text: position 1 is
  // right after the opening brace of the output.
  EXPECT_EQ(r.out.find("\"frame\":"), 1u) << "the frame number leads every line";
}

// The two steps differ in one key: with a component, its registered fields and properties are
// printed; without one, the values of the object itself.
TEST(Digsim, PrintsEveryRegisteredFieldAndPropertyWhenNoneAreNamed) {
  TempDir dir;
  WriteBytes(dir.File("s.json"), R"([{"do":"print","object":"Wallet","component":"CurrencyManager"}, {"do":"print","object":"Wallet"}])");
  RunResult r = Digsim({Data("wallet_scene.json"), "--script", dir.File("s.json"), "--memory-store"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto printed = r.With("values");
  ASSERT_EQ(printed.size(), 2u);
  // A reference to a component is printed as the object's path, a "#" and the component type.
  EXPECT_EQ(printed[0]["values"]["_moneyText"], "UI/Money#ScreenText");
  EXPECT_EQ(printed[0]["values"]["_stoneCost"], 2.5);
  EXPECT_TRUE(printed[0]["values"].contains("StoneCost"));
  for (const char* key : {"name", "id", "tag", "layer", "active", "activeInScene", "position", "localPosition",
                          "rotation", "localScale", "parent", "childCount", "components"})
    EXPECT_TRUE(printed[1]["values"].contains(key)) << key;
}

// Two separate processes share one store file. The first earns 0.1, reloads its scene and prints
// the money; the second starts afresh and must find the same amount, which proves it was read from
// disk.
TEST(Digsim, ProgressInAStoreFileSurvivesTheNextRunAndAReload) {
  TempDir dir;
  // The test does not create the "data" folder, so the program has to make it for the store.
  const std::string store = dir.File("data/progress.db");
  WriteBytes(dir.File("earn.json"), R"([{"do":"frames"},
      {"do":"call","object":"Wallet","component":"CurrencyManager","method":"ModifyMoney","args":[0.1]},
      {"do":"reload"}, {"do":"frames"},
      {"do":"print","object":"Wallet","component":"CurrencyManager","fields":["CurrentMoney"]}])");
  WriteBytes(dir.File("look.json"), R"([{"do":"frames"}, {"do":"printStore"},
      {"do":"print","object":"UI/Money","component":"ScreenText","fields":["text"]}])");
  RunResult first = Digsim({Data("wallet_scene.json"), "--script", dir.File("earn.json"), "--store", store});
  ASSERT_EQ(first.status, 0) << first.err;
  auto money = first.With("values");
  ASSERT_EQ(money.size(), 1u);
  EXPECT_EQ(money[0]["values"]["CurrentMoney"], 0.1) << "the reloaded scene reads the money back";
  RunResult second = Digsim({Data("wallet_scene.json"), "--script", dir.File("look.json"), "--store", store});
  ASSERT_EQ(second.status, 0) << second.err;
  ASSERT_EQ(second.With("store").size(), 1u);
  // CurrentStones is absent because this script changed nothing but the money.
  EXPECT_EQ(second.With("store")[0]["store"], json::parse(R"({"CurrentMoney":0.1})"));
  // The amount must print as 0.1 and still convert back to the same float. A float 0.1 widened to
  // double would print as about 0.10000000149 and fail the comparison above.
  EXPECT_EQ(static_cast<float>(second.With("store")[0]["store"]["CurrentMoney"].get<double>()), 0.1f);
  // 0.1 is less than one whole unit, so the label shows "0" although the store holds the money.
  EXPECT_EQ(second.With("values")[0]["values"]["text"], "0");
  EXPECT_TRUE(std::filesystem::exists(dir.File("data/analytics.jsonl"))) << "analytics go beside the store";
}

// One refused command line. The expected text is matched as a part of the error, since the full
// line may hold a temporary path that differs from run to run.
struct BadRun {
  const char* what;
  std::vector<std::string> args;  // "{scene}", "{script}", "{dir}" are replaced
  std::string script;             // written to {script} when not empty
  std::string scene;              // written to {scene} when not empty, else the wallet scene
  std::string expected;           // a part of the one error line
};

TEST(Digsim, BadInputGivesOneLineOnStderrAndStatusTwo) {
  // Locations in the expected texts combine a file line counted from 1 with a JSON path counted
  // from 0. In "unknown step" the bad step stands on the third line of the script but is the
  // second element, hence "script.json:3: /1/do".
  const BadRun cases[] = {
      {"script syntax", {"{scene}", "--script", "{script}", "--memory-store"}, "[{\"do\": \"frames\",]",
       {}, "script.json:1: syntax error while parsing object key"},
      {"script not an array", {"{scene}", "--script", "{script}", "--memory-store"}, R"({"do":"frames"})", {},
       "script.json:1: a script must be a JSON array of steps, got an object"},
      {"unknown step", {"{scene}", "--script", "{script}", "--memory-store"}, "[\n{\"do\":\"frames\"},\n{\"do\":\"jump\"}]",
       {}, "script.json:3: /1/do: unknown step \"jump\""},
      {"misspelt key", {"{scene}", "--script", "{script}", "--memory-store"}, R"([{"do":"frames","cont":3}])", {},
       "/0/cont: unknown key \"cont\" for \"frames\""},
      {"missing key", {"{scene}", "--script", "{script}", "--memory-store"}, R"([{"do":"axis","value":1}])", {},
       "/0: \"axis\" needs \"name\""},
      {"bad frame time", {"{scene}", "--script", "{script}", "--memory-store"}, R"([{"do":"frames","dt":0}])", {},
       "/0/dt: expected a frame time above 0"},
      {"unknown component", {"{scene}", "--script", "{script}", "--memory-store"},
       R"([{"do":"print","object":"Wallet","component":"Walet"}])", {}, "/0/component: unknown component type \"Walet\""},
      {"unknown operation", {"{scene}", "--script", "{script}", "--memory-store"},
       R"([{"do":"call","object":"Wallet","component":"CurrencyManager","method":"Steal"}])", {},
       "/0/method: CurrencyManager has no public operation \"Steal\""},
      {"wrong argument count", {"{scene}", "--script", "{script}", "--memory-store"},
       R"([{"do":"call","object":"Wallet","component":"CurrencyManager","method":"ModifyMoney","args":[]}])", {},
       "/0/args: ModifyMoney takes 1 argument(s), got 0"},
      {"wrong argument type", {"{scene}", "--script", "{script}", "--memory-store"},
       R"([{"do":"call","object":"Wallet","component":"CurrencyManager","method":"ModifyMoney","args":["lots"]}])", {},
       "/0/args/0: expected a number, got a string"},
      {"unknown field", {"{scene}", "--script", "{script}", "--memory-store"},
       R"([{"do":"set","object":"Wallet","component":"CurrencyManager","field":"_nope","value":1}])", {},
       "/0/field: CurrencyManager has no field \"_nope\""},
      {"wrong field value", {"{scene}", "--script", "{script}", "--memory-store"},
       R"([{"do":"set","object":"Wallet","component":"CurrencyManager","field":"_stoneCost","value":"x"}])", {},
       "/0/value: expected a number, got a string"},
      {"no such object", {"{scene}", "--script", "{script}", "--memory-store"},
       R"([{"do":"print","object":"Wallet/Nowhere"}])", {}, "/0/object: no object \"Wallet/Nowhere\""},
      {"unknown engine view", {"{scene}", "--script", "{script}", "--memory-store"},
       R"([{"do":"inspect","name":"everything"}])", {}, "/0/name: no engine view \"everything\""},
      {"bad scene", {"{scene}", "--memory-store"}, {}, R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
       "scene.json:1: /objects/0/components/0/type: unknown component type \"Nope\""},
      {"missing scene", {"{dir}/absent.json", "--memory-store"}, {}, {}, "absent.json: cannot be read"},
      {"missing script", {"{scene}", "--script", "{dir}/absent.json", "--memory-store"}, {}, {},
       "absent.json: cannot be read"},
      {"no scene", {"--memory-store"}, {}, {}, "no scene given"},
      {"unknown option", {"{scene}", "--fast"}, {}, {}, "unknown option \"--fast\""},
      {"two stores", {"{scene}", "--memory-store", "--store", "{dir}/p.db"}, {}, {}, "exclude each other"},
      {"bad seed", {"{scene}", "--memory-store", "--seed", "-3"}, {}, {}, "--seed needs a whole number"},
  };
  for (const BadRun& c : cases) {
    // A fresh folder for each case keeps a script or scene written by one case from being found by
    // the next.
    TempDir dir;
    std::string scene = Data("wallet_scene.json");
    if (!c.scene.empty()) {
      scene = dir.File("scene.json");
      WriteBytes(scene, c.scene);
    }
    // Cases without a script leave the file absent, and their arguments do not mention "{script}".
    if (!c.script.empty()) WriteBytes(dir.File("script.json"), c.script);
    std::vector<std::string> args;
    // Taken by value, because the placeholders are replaced in the copy while the table stays
    // const.
    for (std::string a : c.args) {
      if (a == "{scene}") a = scene;
      if (a == "{script}") a = dir.File("script.json");
      // "{dir}" is five characters long, so "{dir}/absent.json" keeps "/absent.json" behind the
      // real folder. The other two placeholders must match the whole argument.
      if (a.rfind("{dir}", 0) == 0) a = dir.path.string() + a.substr(5);
      args.push_back(a);
    }
    RunResult r = Digsim(args);
    EXPECT_EQ(r.status, 2) << c.what << ": " << r.err;
    EXPECT_THAT(r.err, testing::HasSubstr(c.expected)) << c.what;
    // Exactly one newline means one finished line: a second message or a missing line end both
    // fail.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": one line: " << r.err;
  }
}

// Hostile files: each refused with exit status 2 and one line that says where and, for a
// limit, which limit.
struct HostileRun {
  // Unlike BadRun there are no arguments: the test builds the command line from whichever of the
  // two files is given.
  const char* what;
  std::string scene;   // written to scene.json when not empty, else the wallet scene
  std::string script;  // written to script.json when not empty
  std::string expected;
};

// The ladders grow past two separate limits. The 5,000-deep chain is stopped at nesting depth,
// long before its end. The other is only 8 deep, but ten copies at each of the seven steps from
// the first template to the last multiply to 10,000,000, beyond the 2,000,000 objects allowed.
// 1e999 is valid JSON syntax, yet a double ends near 1.8e308.
std::vector<HostileRun> HostileRuns() {
  return {
      {"number beyond a double in a scene", R"({"objects": [{"name": "A", "position": [1e999, 0, 0]}]})", {},
       "scene.json:1: /objects/0/position/0: number 1e999 is beyond the range of a double"},
      {"number beyond a double in a script", {}, "[{\"do\": \"frames\"},\n {\"do\": \"frames\", \"dt\": -1e999}]",
       "script.json:2: /1/dt: number -1e999 is beyond the range of a double"},
      {"a chain of templates 5,000 deep", TemplateLadder(5000, 1), {},
       "scene.json:65: /templates/63/children/0/instance: templates are instanced inside one another more than 64 deep"},
      {"8 templates each with 10 copies of the next", TemplateLadder(8, 10), {},
       "scene.json:3: /templates/1/children/1: the scene would hold more than 2000000 objects"},
      {"an unknown sprite", R"({"objects": [{"name": "A", "components": [{"type": "ScreenImage", "sprite": "logo"}]}]})",
       {}, "scene.json:1: /objects/0/components/0/sprite: unknown sprite \"logo\""},
      {"an unknown mesh set by a script", R"({"objects": [{"name": "A", "components": [{"type": "MeshRenderer"}]}]})",
       R"([{"do": "set", "object": "A", "component": "MeshRenderer", "field": "mesh", "value": "teapot"}])",
       "script.json:1: /0/value: unknown mesh \"teapot\""},
      {"a second body", R"({"objects": [{"name": "A", "components": [{"type": "RigidBody"}, {"type": "RigidBody"}]}]})",
       {}, "scene.json:1: /objects/0/components/1: a second RigidBody on one object"},
  };
}

TEST(Digsim, HostileFilesAreRefusedWithOneLineAndStatusTwo) {
  // The returned vector is a temporary that the loop keeps alive until it ends, so the reference
  // to each case stays valid.
  for (const HostileRun& c : HostileRuns()) {
    TempDir dir;
    std::vector<std::string> args{Data("wallet_scene.json"), "--memory-store"};
    if (!c.scene.empty()) {
      WriteBytes(dir.File("scene.json"), c.scene);
      // The scene is the first argument, so a hostile one takes the place of the wallet scene; the
      // script options go at the end.
      args[0] = dir.File("scene.json");
    }
    if (!c.script.empty()) {
      WriteBytes(dir.File("script.json"), c.script);
      args.insert(args.end(), {"--script", dir.File("script.json")});
    }
    RunResult r = Digsim(args);
    EXPECT_EQ(r.status, 2) << c.what << ": " << r.err;
    EXPECT_THAT(r.err, testing::HasSubstr(c.expected)) << c.what;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": one line: " << r.err;
  }
}

// Opening a FIFO for reading normally blocks until a writer appears, and here none ever does. A
// program that opened it without checking the file type would hang this test instead of failing
// it.
TEST(Digsim, AFifoGivenAsASceneOrAScriptIsRefusedWithoutWaiting) {
  TempDir dir;
  const std::string fifo = dir.File("pipe.json");
  // Mode 0600 lets the owner read the pipe, so the refusal has to come from the file type and not
  // from permissions.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The same pipe is given once as the scene and once as the script, because both inputs have to
  // be checked.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{fifo, "--memory-store"},
        std::vector<std::string>{Data("wallet_scene.json"), "--script", fifo, "--memory-store"}}) {
    RunResult r = Digsim(args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_THAT(r.err, testing::HasSubstr(fifo + ": cannot be read: not a regular file"));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

// Refusing is half of the rule; the other half is that the user's file keeps its bytes. A store
// that recreated an unreadable file would lose them, so the content is read back at the end.
TEST(Digsim, AStoreFileThatIsNotADatabaseIsRefusedAndKept) {
  TempDir dir;
  const std::string store = dir.File("progress.db");
  WriteBytes(store, "my precious notes\n");
  RunResult r = Digsim({Data("wallet_scene.json"), "--store", store});
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, testing::HasSubstr(store));
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(ReadBytes(store), "my precious notes\n");
}

TEST(Digsim, HelpDocumentsEveryStepAndOption) {
  RunResult r = Digsim({"--help"});
  EXPECT_EQ(r.status, 0);
  // Step names are searched for with their quotes, so the word frames in running text does not
  // count as documentation of the "frames" step. A new step or option needs its word added here.
  for (const char* word : {"\"frames\"", "\"pointerDown\"", "\"pointerMove\"", "\"pointerUp\"", "\"axis\"",
                           "\"screen\"", "\"call\"", "\"set\"", "\"print\"", "\"printStore\"", "\"inspect\"",
                           "\"reload\"", "\"seed\"", "\"timeScale\"", "--script", "--store", "--memory-store",
                           "--seed", "--default-world", "--autoplay", "--seconds", "shaderGlobals"})
    EXPECT_THAT(r.out, testing::HasSubstr(word));
}

// Takes the script and its expected output out of the README and runs the one against the other,
// so a change to the output format, the wallet scene or the README text must keep all three in
// agreement.
TEST(Digsim, TheReadmeScriptExamplePrintsWhatTheReadmeSays) {
  std::string readme = ReadBytes(std::string(DIGGER_SOURCE_DIR) + "/README.md");
  size_t section = readme.find("### Scripts");
  ASSERT_NE(section, std::string::npos);
  // Returns the text inside the next fenced block at or after a position. It skips the rest of the
  // opening fence line, stops before the newline that precedes the closing fence, and sets end to
  // that newline so that the next search can continue from there.
  auto block = [&](const std::string& fence, size_t from, size_t& end) {
    size_t start = readme.find(fence, from);
    start = readme.find('\n', start) + 1;
    end = readme.find("\n```", start);
    return readme.substr(start, end - start);
  };
  size_t end = 0;
  std::string script = block("```json", section, end);
  // The search for "prints" uses the end of the script block, because arguments are evaluated
  // before the call changes end. Starting from that word also passes the script's closing fence,
  // which would otherwise be taken for an opening one.
  std::string printed = block("```", readme.find("prints", end), end);
  TempDir dir;
  WriteBytes(dir.File("s.json"), script);
  RunResult r = Digsim({Data("wallet_scene.json"), "--script", dir.File("s.json"), "--memory-store"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The extracted block lacks its last newline, so it is added back before the exact comparison.
  EXPECT_EQ(r.out, printed + "\n");
}

TEST(Digsim, ReachesPhysicsAnimationLabelsAndShaderGlobals) {
  RunResult r = Digsim({Data("engine_views_scene.json"), "--script", Data("engine_views_script.json"), "--memory-store"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto printed = r.With("values");
  ASSERT_EQ(printed.size(), 3u) << r.out;
  json velocity = printed[0]["values"]["velocity"];
  // Speed after one second of free fall is 9.81. The tolerance is tighter than one step: at 60
  // steps a second, one step too few would give about -9.65 and fail.
  EXPECT_NEAR(velocity[1].get<double>(), -9.81, 0.05) << "one second of falling: " << velocity;
  // Sideways speed is compared exactly, since nothing but gravity should have moved the body.
  EXPECT_EQ(velocity[0], 0.0);
  EXPECT_EQ(printed[1]["values"]["CurrentStateName"], "Opening");
  EXPECT_EQ(printed[1]["values"]["parameters"][0]["boolValue"], true);
  EXPECT_EQ(printed[2]["values"]["text"], "SHOP");
  auto views = r.With("inspect");
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0]["inspect"], "shaderGlobals");
  // The kind of value is checked and not its content, so adding a shader global does not break
  // this test.
  EXPECT_TRUE(views[0]["value"].is_object());
}

TEST(Digsim, PointerStepsReachTheScreenControls) {
  RunResult r = Digsim({Data("button_scene.json"), "--script", Data("button_script.json"), "--memory-store"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto printed = r.With("values");
  ASSERT_EQ(printed.size(), 3u) << r.out;
  // The count adds up over the run: 0 after the first tap shows that it missed, and 1 after the
  // second shows a single hit. Had both taps counted, the second value would be 2.
  EXPECT_EQ(printed[0]["values"]["clicks"], 0) << "a tap beside the button";
  EXPECT_EQ(printed[1]["values"]["clicks"], 1) << "a tap on the button";
  EXPECT_EQ(printed[2]["values"], json::parse(R"({"CurrentMoney":10.0,"CurrentStones":0.0})"))
      << "the button called its operation: four stones sold at 2.5";
}

// Two processes get the same seed, and their whole output is compared as text. The memory store
// keeps progress out of files, so the first run cannot influence the second.
TEST(Digsim, TheSameSeedAndScriptGiveTheSameOutput) {
  TempDir dir;
  // The frames let the world run, and printing the store afterwards puts the resulting state into
  // the compared output.
  WriteBytes(dir.File("s.json"), R"([{"do":"frames","count":30}, {"do":"printStore"}])");
  RunResult a = Digsim({"--default-world", "--script", dir.File("s.json"), "--memory-store", "--seed", "7"});
  RunResult b = Digsim({"--default-world", "--script", dir.File("s.json"), "--memory-store", "--seed", "7"});
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out, b.out);
}

}  // namespace
