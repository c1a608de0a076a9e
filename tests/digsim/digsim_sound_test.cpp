// digsim's sound: each sound the game makes printed as it starts, and the run's mix written
// to a WAV file (--audio-out) that a test can listen to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/wav.h"
#include "tests/support/run_digsim.h"
#include "tests/support/temp_dir.h"

namespace {

// An absolute path from the build's DIGGER_SOURCE_DIR, so the tests do not depend on the working
// directory.
std::string Source(const std::string& path) { return std::string(DIGGER_SOURCE_DIR) + "/" + path; }

// The largest |sample| between two times, in full scale.
float Peak(const engine::audio::PcmSound& pcm, double from = 0, double to = 1e9) {
  // Times become sample indices: at 22050 samples a second, 1.0 to 1.5 covers 22050 up to but not
  // including 33075. An end beyond the sound is cut to its length, and an empty range gives 0.
  const auto a = static_cast<size_t>(std::max(0.0, from) * pcm.rate);
  const auto b = std::min(pcm.samples.size(), static_cast<size_t>(std::max(0.0, to) * pcm.rate));
  int peak = 0;
  // Widening to int comes before abs, so -32768 has a positive counterpart. It would give 32768 /
  // 32767, just above 1.
  for (size_t i = a; i < b; ++i) peak = std::max(peak, std::abs(static_cast<int>(pcm.samples[i])));
  return static_cast<float>(peak) / 32767.0f;
}

engine::audio::PcmSound Read(const std::string& path) {
  engine::audio::PcmSound pcm;
  std::string error;
  EXPECT_TRUE(engine::audio::ReadWavFile(path, pcm, &error)) << error;
  return pcm;
}

TEST(DigsimSound, ASaleIsPrintedAndHeardInTheWrittenMix) {
  TempDir dir;
  const std::string wav = dir.File("sale.wav");
  const DigsimResult run = RunDigsim({Source("content/scenes/economy_loop.json"), "--memory-store", "--script",
                                      Source("content/scripts/economy_loop_play.json"), "--no-background-loop",
                                      "--audio-out", wav});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<nlohmann::json> sounds = run.With("sound");
  const std::set<std::string> known = {"dig_hit", "stone_landed", "sale", "coin_landed", "payment_tick",
                                       "island_unlocked", "shovel_upgraded", "refused"};
  // -1 stands for no sale seen yet; the loop keeps the frame of the first sale and ignores later
  // ones.
  int64_t saleFrame = -1, frames = 0;
  for (const nlohmann::json& line : sounds) {
    // Two keys exactly, the frame and the sound, so an extra key in the output fails here.
    ASSERT_EQ(line.size(), 2u) << line.dump();
    EXPECT_TRUE(known.count(line["sound"].get<std::string>())) << line.dump();
    if (line["sound"] == "sale" && saleFrame < 0) saleFrame = line["frame"].get<int64_t>();
  }
  // The highest frame number printed stands in for the length of the run. The half second allowed
  // below leaves room for frames after the last printed line.
  for (const nlohmann::json& line : run.JsonLines()) frames = std::max(frames, line["frame"].get<int64_t>());
  ASSERT_GE(saleFrame, 1) << "the script sells at the market: " << run.out;
  for (const char* name : {"dig_hit", "stone_landed", "coin_landed", "shovel_upgraded"})
    EXPECT_TRUE(std::any_of(sounds.begin(), sounds.end(), [&](const auto& l) { return l["sound"] == name; })) << name;

  const engine::audio::PcmSound pcm = Read(wav);
  ASSERT_EQ(pcm.rate, 22050);
  // The script runs at 60 frames a second; the sale starts after its frame.
  const double saleAt = static_cast<double>(saleFrame) / 60.0;
  EXPECT_NEAR(static_cast<double>(pcm.samples.size()) / pcm.rate, static_cast<double>(frames) / 60.0, 0.5);
  // For a sale at frame 120, saleAt is 2.0 and the window runs from 1.95 to 2.4 seconds: a little
  // early for rounding, and long enough to catch the loud part.
  EXPECT_GT(Peak(pcm, saleAt - 0.05, saleAt + 0.4), 0.3f) << "the sale is heard where it happens";
  EXPECT_LE(Peak(pcm), 1.0f);
}

// Both cases print no sound lines, since the loop is not reported as a sound; the WAV file alone
// tells them apart.
TEST(DigsimSound, AnIdleRunIsSilentWithoutTheBackgroundLoopAndQuietWithIt) {
  TempDir dir;
  struct Case {
    const char* what;
    bool loop;
  } cases[] = {{"loop off", false}, {"loop on", true}};
  for (const Case& c : cases) {
    const std::string wav = dir.File(std::string(c.what) + ".wav");
    std::vector<std::string> args = {"--default-world", "--memory-store", "--seconds", "4", "--audio-out", wav};
    if (!c.loop) args.push_back("--no-background-loop");
    const DigsimResult run = RunDigsim(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.With("sound").empty()) << c.what << ": nothing happens in an idle run\n" << run.out;
    const engine::audio::PcmSound pcm = Read(wav);
    EXPECT_NEAR(static_cast<double>(pcm.samples.size()) / pcm.rate, 4.0, 0.05) << c.what;
    if (c.loop) {
      EXPECT_GT(Peak(pcm), 0.02f) << c.what;
      EXPECT_LT(Peak(pcm), 0.15f) << c.what << ": the loop is quiet";
    } else {
      // Exact comparison works here because the peak is an integer until the final division, so
      // silence gives exactly 0.
      EXPECT_EQ(Peak(pcm), 0.0f) << c.what;
    }
  }
}

// The parent folders do not exist, so the file cannot be created. Empty standard output shows that
// no frame was reported before the refusal.
TEST(DigsimSound, AnAudioFileThatCannotBeWrittenIsRefusedBeforeTheRun) {
  TempDir dir;
  const DigsimResult run = RunDigsim({"--default-world", "--memory-store", "--audio-out", dir.File("no/such/dir/x.wav")});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("x.wav: cannot be written"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

}  // namespace
