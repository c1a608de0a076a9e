// The grid's operations from a digsim script, OccupyCells with its list of cells among them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/run_digsim.h"
#include "tests/support/temp_dir.h"

namespace {

using nlohmann::json;

// A grid that adopts three cells of the scene.
constexpr const char* kScene = R"({"objects": [
  {"name": "Grid", "components": [{"type": "CellGrid", "_externalGridEnabled": true, "_gridSizeX": 3, "_gridSizeZ": 1,
    "_externalCellList": ["Grid/C0", "Grid/C1", "Grid/C2"]}],
   "children": [
     {"name": "C0", "components": [{"type": "Cell"}]},
     {"name": "C1", "position": [2, 0, 0], "components": [{"type": "Cell"}]},
     {"name": "C2", "position": [4, 0, 0], "components": [{"type": "Cell"}]}]}]})";

// Runs digsim on the fixed scene and the given script, both written as files. The temporary
// directory is a local, so it lasts until the run has returned.
DigsimResult RunScript(const json& script) {
  TempDir dir;
  WriteBytes(dir.File("grid.json"), kScene);
  WriteBytes(dir.File("script.json"), script.dump());
  return RunDigsim({dir.File("grid.json"), "--script", dir.File("script.json"), "--memory-store"});
}

TEST(GridScript, OccupyCellsTakesAListOfCellPaths) {
  // "args" lists the call's arguments, so a list parameter needs brackets of its own: [["Grid/C0",
  // "Grid/C2"]] is one argument holding two cells, and [[]] is one empty list.
  const DigsimResult run = RunScript(json::parse(R"([
    {"do": "frames"},
    {"do": "call", "object": "Grid", "component": "CellGrid", "method": "OccupyCells", "args": [["Grid/C0", "Grid/C2"]]},
    {"do": "print", "object": "Grid", "component": "CellGrid", "fields": ["_freeCellObjectList"]},
    {"do": "print", "object": "Grid/C0", "component": "Cell", "fields": ["IsBusy"]},
    {"do": "print", "object": "Grid/C0", "fields": ["active"]},
    {"do": "print", "object": "Grid/C1", "fields": ["active"]},
    {"do": "call", "object": "Grid", "component": "CellGrid", "method": "OccupyCells", "args": [[]]},
    {"do": "print", "object": "Grid", "component": "CellGrid", "fields": ["_freeCellObjectList"]}
  ])"));
  ASSERT_EQ(run.status, 0) << run.err;
  const auto lines = run.With("values");
  // Only the five print steps give a "values" line, so the indices below count prints, not script
  // steps.
  ASSERT_EQ(lines.size(), 5u) << run.out;
  EXPECT_EQ(lines[0]["values"]["_freeCellObjectList"], json::array({"Grid/C1"}));
  EXPECT_EQ(lines[1]["values"]["IsBusy"], true);
  EXPECT_EQ(lines[2]["values"]["active"], false);
  EXPECT_EQ(lines[3]["values"]["active"], true);
  // The empty list claimed nothing, so C1 is still free.
  EXPECT_EQ(lines[4]["values"]["_freeCellObjectList"], json::array({"Grid/C1"}));
}

TEST(GridScript, ABadListIsRefusedWithItsPlace) {
  // The expected text starts with a path into the script, counted from zero: /0/args/0/1 is the
  // first step, its first argument, the second element of that list.
  struct Case {
    const char* args;
    const char* says;
  };
  for (const Case& c : {Case{R"([["Grid/C0", "Grid/Nope"]])", "/0/args/0/1: no object \"Grid/Nope\""},
                        Case{R"(["Grid/C0"])", "/0/args/0: expected a list of object paths, got a string"},
                        Case{R"([[3]])", "/0/args/0/0: expected an object path, got the number 3"}}) {
    // json::array keeps the outer level a list of one step, while the key and value pairs inside
    // become an object. The arguments are parsed first, or they would go in as one string.
    const DigsimResult run = RunScript(json::array(
        {{{"do", "call"}, {"object", "Grid"}, {"component", "CellGrid"}, {"method", "OccupyCells"}, {"args", json::parse(c.args)}}}));
    EXPECT_EQ(run.status, 2) << c.args;
    // Searching for a part lets the error output hold other text around the message.
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.args << ": " << run.err;
  }
}

}  // namespace
