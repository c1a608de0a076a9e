#pragma once
// Runs the built digsim program (it is built beside the tests, in DIGGER_BINARY_DIR) as a
// scenario test or a tool would, and hands back what it printed:
//
//   const DigsimResult run = RunDigsim({"content/scenes/dig_field.json", "--memory-store",
//                                       "--script", "content/scripts/dig_field_play.json"});
//   ASSERT_EQ(run.status, 0) << run.err;
//   for (const nlohmann::json& line : run.With("values")) ...
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

struct DigsimResult {
  int status = -1;  // its exit code; 128 + the signal when one ended it; -1 when it never ran
  std::string out;  // standard output: JSON lines (or the usage text)
  std::string err;  // standard error: its error messages

  // Every line of `out` as JSON; a line that is not JSON fails the test and is left out.
  std::vector<nlohmann::json> JsonLines() const;
  // The JSON lines that carry `key` ("values", "store", "log", ...).
  std::vector<nlohmann::json> With(const std::string& key) const;
};

// Runs digsim with these arguments, each passed as it stands (no shell), in the current
// folder (tests run in the source folder), reading nothing on its standard input, and
// waits for it to end.
DigsimResult RunDigsim(const std::vector<std::string>& args);
