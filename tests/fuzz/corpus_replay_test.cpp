// Every input of the fuzzers' corpus, seeds and every input that ever crashed, played through
// the scene loader and the script runner in the normal build: a fault a fuzzer found stays
// found without a fuzzer.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fuzz/fuzz_targets.h"

namespace {

std::vector<std::filesystem::path> CorpusFiles(const std::string& fuzzer) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(fuzz::SourceDir() + "/tests/fuzz/corpus/" + fuzzer))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::string Bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Plays every input of the corpus; returns how many were played to their end.
template <class Target>
int Replay(const std::string& fuzzer, Target target) {
  const auto files = CorpusFiles(fuzzer);
  EXPECT_GE(files.size(), 5u) << "the " << fuzzer << " corpus is missing";
  int played = 0;
  for (const auto& f : files) {
    SCOPED_TRACE(f.filename().string());
    const std::string bytes = Bytes(f);
    fuzz::Outcome outcome = fuzz::Outcome::Refused;
    EXPECT_NO_THROW(outcome = target(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (outcome == fuzz::Outcome::Played) ++played;
  }
  return played;
}

// The seeds are the project's own scenes and scripts: the ones that fit the harness play
// through, so the fuzzers start from inputs that reach the game.
TEST(FuzzCorpus, EverySceneInputLoadsAndRunsOrIsRefused) {
  EXPECT_GE(Replay("scene_loader", fuzz::LoadAndRunScene), 7);
}

TEST(FuzzCorpus, EveryScriptInputRunsOrIsRefused) { EXPECT_GE(Replay("script_runner", fuzz::RunScript), 2); }

// The scene files' JSON document reads every input exactly as nlohmann does (the target
// aborts on a difference); the seeds are all JSON.
TEST(FuzzCorpus, TheJsonDocumentReadsEveryInputAsTheParserDoes) {
  EXPECT_GE(Replay("json_doc", fuzz::CompareJsonReaders), 8);
}

}  // namespace
